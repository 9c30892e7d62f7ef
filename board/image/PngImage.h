#pragma once
// Plain 8-bit RGB pictures and their PNG files, for the screen picture, the font sheet and the
// logo packer.
#include <cstdint>
#include <string>
#include <vector>

namespace board {

struct RgbImage {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major from the top
};

// Writes an 8-bit RGB PNG; the top byte of each pixel is ignored. Fails (and leaves no file) when
// the image is empty, its pixel count does not match its size, or the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error);

// Reads any PNG that libpng reads, as 8-bit RGB: palette and grey expand, 16-bit samples keep
// their high byte, alpha is dropped. Images above ReadPngMaxPixels are refused rather than
// allocated, and so is a file whose image data inflates to more or less than its size needs, that
// splits its image data, or that goes on after IEND. libpng's warnings go to `warnings` (at most
// 16). On failure `image` is left as it was.
bool ReadPng(const std::string& path, RgbImage& image, std::string* error,
             std::vector<std::string>* warnings = nullptr);

inline constexpr uint64_t ReadPngMaxPixels = uint64_t{1} << 26;

}  // namespace board
