#include "tools/qelboard/PackLogoCommand.h"
#include "tools/qelboard/ExitStatus.h"

#include <vector>

#include "board/BoardSettings.h"
#include "board/flash/BootScreenVolumes.h"
#include "tools/qelboard/OutputFile.h"

namespace qelboard {

// The limit passed to the parser makes the narrowing cast lossless: 65535 is accepted, 65536 gives
// nothing.
std::optional<uint16_t> ParseFingerprint(const std::string& text) {
  std::optional<uint64_t> value = board::ParseUintAtMost(text, UINT16_MAX);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

int PackLogoCommand(const std::string& imagePath, const std::string& outputPath,
                    const PackLogoFingerprint& fingerprint, std::ostream& err) {
  if (CheckFilesApart("pack-logo", {{"IMAGE", imagePath}}, {{"--output", outputPath}}, err) != ExitSuccess) {
    return ExitUsage;
  }
  board::RgbImage picture;
  std::string error;
  std::vector<std::string> warnings;
  bool read = board::ReadPng(imagePath, picture, &error, &warnings);
  // What libpng had to say goes to the integrator, whether or not the picture was taken.
  for (const std::string& warning : warnings) {
    err << "pack-logo: " << imagePath << ": libpng: " << board::Excerpt(warning, 160) << "\n";
  }
  if (!read) {
    err << "pack-logo: cannot read " << imagePath << " as a PNG picture: " << error << "\n";
    return ExitUsage;
  }
  board::LogoFingerprint stored{fingerprint.value.value_or(board::BuiltinDefaultLogoCheck()),
                                !fingerprint.unchecked};
  std::vector<uint8_t> volume;
  try {
    volume = board::PackLogoVolume(picture, stored);
  } catch (const board::LogoPictureError& e) {
    err << "pack-logo: " << imagePath << ": " << e.what() << "\n";
    return ExitUsage;
  }
  return WriteOutputFile("pack-logo", outputPath, volume, err);
}

// Takes no picture, so the write is its one reported failure.
int PackMainCommand(const std::string& outputPath, std::ostream& err) {
  return WriteOutputFile("pack-main", outputPath, board::BuiltinMainVolume(), err);
}

}  // namespace qelboard
