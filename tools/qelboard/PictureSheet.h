#pragma once
// A white page to draw on with filled boxes and the module's fonts, written as a PNG: the font
// sheet and the calibration plot draw with it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "board/image/PngImage.h"

namespace qelboard {

struct Font {
  const uint8_t* glyphs;
  int lines;  // bytes, and pixel rows, per glyph
};

constexpr int GlyphWidth = 8;

class Sheet {
 public:
  Sheet(uint32_t width, uint32_t height) {
    image_.width = width;
    image_.height = height;
    image_.pixels.assign(size_t{width} * height, White);
  }

  void Fill(int x, int y, int width, int height, uint32_t colour) {
    for (int row = std::max(y, 0); row < std::min<int64_t>(y + height, image_.height); ++row)
      for (int column = std::max(x, 0); column < std::min<int64_t>(x + width, image_.width);
           ++column)
        image_.pixels[size_t(row) * image_.width + column] = colour;
  }

  // A line `thickness` wide drawn just outside the box, so that the box itself stays visible.
  void Frame(int x, int y, int width, int height, int thickness, uint32_t colour) {
    Fill(x - thickness, y - thickness, width + 2 * thickness, thickness, colour);
    Fill(x - thickness, y + height, width + 2 * thickness, thickness, colour);
    Fill(x - thickness, y - thickness, thickness, height + 2 * thickness, colour);
    Fill(x + width, y - thickness, thickness, height + 2 * thickness, colour);
  }

  void Glyph(const Font& font, uint8_t code, int x, int y, int scale, uint32_t ink,
             const uint32_t* paper) {
    const uint8_t* rows = font.glyphs + code * font.lines;
    for (int row = 0; row < font.lines; ++row)
      for (int column = 0; column < GlyphWidth; ++column) {
        const bool set = rows[row] & (0x80 >> column);
        if (set || paper)
          Fill(x + column * scale, y + row * scale, scale, scale, set ? ink : *paper);
      }
  }

  // One glyph per byte, cells side by side.
  void Text(const Font& font, const std::string& text, int x, int y, int scale, uint32_t ink,
            const uint32_t* paper = nullptr) {
    for (size_t i = 0; i < text.size(); ++i)
      Glyph(font, static_cast<uint8_t>(text[i]), x + int(i) * GlyphWidth * scale, y, scale, ink,
            paper);
  }

  const board::RgbImage& Image() const { return image_; }

 private:
  static constexpr uint32_t White = 0xFFFFFF;

  board::RgbImage image_;
};

}  // namespace qelboard
