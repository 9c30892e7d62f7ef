#pragma once
// The two volumes the boot screen reads: the logo data volume (48 LZMA-compressed strips and the
// fingerprint file, FFS2) and the main firmware volume with the platform's default logo file
// (FFS3). The board's flash and `qelboard pack-logo` / `pack-main` build them the same way.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "board/image/PngImage.h"

namespace board {

class LogoPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the fingerprint file stores: the value to compare and whether to compare it at all.
struct LogoFingerprint {
  uint16_t value = 0;
  bool checked = true;
};

// Decoded strip k: the header of the raw section it encapsulates, then lines 16k..16k+15 of the
// picture as bottom-up rows of blue, green, red bytes.
std::vector<uint8_t> LogoStripContent(const RgbImage& picture, unsigned strip);

// The FFS file of the fingerprint: name, one raw section with the signature, value and flag.
std::vector<uint8_t> LogoFingerprintFile(LogoFingerprint fingerprint);

// The logo data volume for a 1024x768 picture (LogoPictureError otherwise), with a fingerprint
// file unless none is asked for.
std::vector<uint8_t> PackLogoVolume(const RgbImage& picture, std::optional<LogoFingerprint> fingerprint);
// The 48 strip files of a picture (each an FFS file holding one LZMA-compressed section), and
// the logo data volume made of such files and a fingerprint file.
std::vector<std::vector<uint8_t>> LogoStripFiles(const RgbImage& picture);
std::vector<uint8_t> AssembleLogoVolume(std::span<const std::span<const uint8_t>> strips,
                                        std::optional<LogoFingerprint> fingerprint);
// The same for the built-in picture, from strips compressed once when the board was built
// (BuiltinVolumes.cpp); PackLogoVolume of the same picture gives the same bytes.
std::vector<uint8_t> BuiltinLogoVolume(std::optional<LogoFingerprint> fingerprint);

// The main firmware volume: a board identity file and the default logo file (a small bitmap of
// the picture), both checksummed. The built-in one is that of the built-in picture, made when
// the board was built.
std::vector<uint8_t> MainVolumeFor(const RgbImage& picture);
const std::vector<uint8_t>& BuiltinMainVolume();
// The default logo file's IntegrityCheck in the built-in main volume: the fingerprint that
// matches on the default board.
uint16_t BuiltinDefaultLogoCheck();

}  // namespace board
