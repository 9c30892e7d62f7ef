#include "tools/qelboard/PeimCommands.h"

#include <cstdio>
#include <vector>

#include "board/BoardSettings.h"
#include "board/core/BoundedFile.h"
#include "tools/qelboard/ExitStatus.h"
#include "tools/qelboard/OutputFile.h"
#include "tools/qelboard/PeImage.h"
#include "tools/qelboard/PeimFile.h"

namespace qelboard {
namespace {

// An image is a few tens of KiB; anything past this is not one.
constexpr uint64_t MaxImageBytes = 16 << 20;

// The command name only prefixes the messages. Reading is limited to 16 MiB, and each failure has
// its own text before nothing is returned.
std::optional<PeImage> ReadImage(const char* command, const std::string& path, std::ostream& err) {
  std::vector<uint8_t> bytes;
  switch (board::ReadBoundedFile(path, MaxImageBytes, bytes)) {
    case board::FileRead::Read:
      break;
    case board::FileRead::Unreadable:
      err << command << ": cannot read " << path << "\n";
      return std::nullopt;
    case board::FileRead::TooLarge:
      err << command << ": " << path << " is larger than any PEIM image\n";
      return std::nullopt;
  }
  try {
    // Parsing happens in the constructor, so a malformed file surfaces here as an exception and is
    // reported with its path.
    return PeImage(std::move(bytes));
  } catch (const PeFormatError& e) {
    err << command << ": " << path << ": " << e.what() << "\n";
    return std::nullopt;
  }
}

}  // namespace

// Values above 0xFFFFFFFF are refused rather than cut to 32 bits.
std::optional<uint32_t> ParseAddress(const std::string& text) {
  std::optional<uint64_t> value = board::ParseUintAtMost(text, UINT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

int CheckPeCommand(const std::string& imagePath, std::optional<uint32_t> entryRva, std::ostream& out,
                   std::ostream& err) {
  std::optional<PeImage> image = ReadImage("check-pe", imagePath, err);
  if (!image) return ExitUsage;
  // A section that is missing is shown as 0 bytes, and the sizes are printed even when the checks
  // then fail.
  out << "pe32: text " << image->sectionSize(".text") << " bytes, rodata " << image->sectionSize(".rdata")
      << " bytes, reloc " << image->sectionSize(".reloc") << " bytes, image " << image->sizeOfImage()
      << " bytes, alignment " << image->sectionAlignment() << "\n";
  std::vector<std::string> problems = image->executeInPlaceProblems(entryRva);
  // Findings are the result of this command and go to out; err carries only the reasons why no
  // check took place.
  for (const std::string& problem : problems) out << "pe32: FAIL: " << problem << "\n";
  return problems.empty() ? ExitSuccess : ExitFailure;
}

int PackPeimCommand(const std::string& imagePath, const std::string& outputPath,
                    std::optional<uint32_t> fileAddress, std::ostream& out, std::ostream& err) {
  if (CheckFilesApart("pack-peim", {{"--image", imagePath}}, {{"--output", outputPath}}, err) != ExitSuccess) {
    return ExitUsage;
  }
  std::optional<PeImage> image = ReadImage("pack-peim", imagePath, err);
  if (!image) return ExitUsage;
  // The checks check-pe makes, so that no file is packed around an image that cannot run where
  // it is put (an x64 image, one that cannot be moved, a relocation that would move the wrong bytes).
  std::vector<std::string> problems = image->executeInPlaceProblems();
  for (const std::string& problem : problems) err << "pack-peim: " << imagePath << ": " << problem << "\n";
  if (!problems.empty()) return ExitUsage;
  PeimFile file;
  try {
    file = BuildPeimFile(std::move(*image), fileAddress);
  } catch (const std::exception& e) {
    err << "pack-peim: " << e.what() << "\n";
    return ExitUsage;
  }
  if (WriteOutputFile("pack-peim", outputPath, file.bytes, err) != ExitSuccess) return ExitFailure;
  char line[160];
  std::snprintf(line, sizeof line, "pack-peim: %zu bytes, image at file offset 0x%X", file.bytes.size(), file.imageOffset);
  out << line;
  if (file.imageAddress) {
    std::snprintf(line, sizeof line, ", rebased to 0x%08X", *file.imageAddress);
    out << line;
  }
  out << "\n";
  return ExitSuccess;
}

}  // namespace qelboard
