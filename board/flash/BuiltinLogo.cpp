/*
 * Draws the built-in logo in code, so no image file is needed. DrawBuiltinLogo fills a background
 * gradient and then paints rings, diamonds, bars and the name over it through Canvas, whose shapes
 * all end in blend. Each blend mixes with the pixel already there, so the order of the calls
 * decides what ends up on top. BuiltinLogoPicture keeps the finished picture for later callers.
 */
#include "board/flash/BuiltinLogo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace board {
namespace {

struct Color {
  double r, g, b;
};

uint32_t Pack(Color c) {
  // Adding 0.5 after the clamp rounds to nearest, and since 255.5 truncates to 255 a channel
  // cannot spill into its neighbour.
  auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5); };
  return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// t = 0 gives a and t = 1 gives b. Results are not limited here; Pack does that.
Color Mix(Color a, Color b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// 5 x 8 cells, row 7 for descenders; only the letters of the name.
struct Glyph {
  char letter;
  std::array<std::string_view, 8> rows;
};

constexpr Glyph Glyphs[] = {
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", "....."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", "....."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####", "....."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", "....."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", "....."}},
    {'y', {".....", ".....", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#..", "....."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", "....."}},
    {'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####", "....."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", "....."}},
};

// Returns null for a letter without a glyph, which text() draws as a blank cell.
const Glyph* FindGlyph(char letter) {
  for (const Glyph& g : Glyphs) {
    if (g.letter == letter) return &g;
  }
  return nullptr;
}

// Keeps a reference to the image, which must outlive the canvas and already have its pixels
// allocated.
class Canvas {
 public:
  explicit Canvas(RgbImage& image) : image_(image) {}
  void blend(int x, int y, Color c, double alpha) {
    // Clips every shape, so callers may draw partly or wholly outside the image.
    if (x < 0 || y < 0 || x >= static_cast<int>(image_.width) || y >= static_cast<int>(image_.height)) return;
    uint32_t& p = image_.pixels[static_cast<size_t>(y) * image_.width + x];
    Color old{double(p >> 16 & 0xFF), double(p >> 8 & 0xFF), double(p & 0xFF)};
    p = Pack(Mix(old, c, alpha));
  }
  void fillRect(int x0, int y0, int w, int h, Color c, double alpha = 1.0) {
    for (int y = y0; y < y0 + h; y++) {
      for (int x = x0; x < x0 + w; x++) blend(x, y, c, alpha);
    }
  }
  // Pixels whose centre lies between the two radii, with a one-pixel soft edge.
  void ring(double cx, double cy, double inner, double outer, Color c, double alpha = 1.0) {
    // The extra pixel on each side leaves room for the soft outer edge.
    for (int y = static_cast<int>(cy - outer - 1); y <= cy + outer + 1; y++) {
      for (int x = static_cast<int>(cx - outer - 1); x <= cx + outer + 1; x++) {
        double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        // Each factor is a one-pixel ramp centred on its radius: for outer = 176, a distance of
        // 175.5 is fully covered, 176 half and 176.5 not at all. With an inner radius of 0 and a
        // whole-number centre, the nearest pixel centre is about 0.71 away, so the disc has no
        // hole.
        double cover = std::clamp(outer - d + 0.5, 0.0, 1.0) * std::clamp(d - inner + 0.5, 0.0, 1.0);
        if (cover > 0) blend(x, y, c, alpha * cover);
      }
    }
  }
  void diamond(int cx, int cy, int radius, Color c, double alpha = 1.0) {
    for (int y = cy - radius; y <= cy + radius; y++) {
      // The half width shrinks by one per row: radius 22 is 45 pixels wide in the middle row and 1
      // at the tips.
      int half = radius - std::abs(y - cy);
      for (int x = cx - half; x <= cx + half; x++) blend(x, y, c, alpha);
    }
  }
  void text(std::string_view word, int x, int y, int block, Color c) {
    for (char letter : word) {
      if (const Glyph* g = FindGlyph(letter)) {
        for (int row = 0; row < 8; row++) {
          for (int col = 0; col < 5; col++) {
            // Drawing one pixel less than the block leaves a thin gap that makes the letters look
            // tiled.
            if (g->rows[row][col] == '#') fillRect(x + col * block, y + row * block, block - 1, block - 1, c);
          }
        }
      }
      // Five columns plus one empty one, also advanced for a letter without a glyph.
      x += 6 * block;
    }
  }

 private:
  RgbImage& image_;
};

RgbImage DrawBuiltinLogo() {
  RgbImage image;
  image.width = LogoWidth;
  image.height = LogoHeight;
  image.pixels.resize(static_cast<size_t>(LogoWidth) * LogoHeight);

  const Color night{8, 18, 52}, teal{6, 92, 108}, glow{40, 140, 190};
  for (uint32_t y = 0; y < LogoHeight; y++) {
    for (uint32_t x = 0; x < LogoWidth; x++) {
      // Runs from 0 on the top line to exactly 1 on the bottom one, hence the division by the
      // height less 1.
      double t = double(y) / (LogoHeight - 1);
      // A bell-shaped glow, strongest at 0.18 in column 700 and down to about 0.066 at 360 columns
      // to either side.
      double sweep = 0.18 * std::exp(-std::pow((double(x) - 700.0) / 360.0, 2));
      image.pixels[y * LogoWidth + x] = Pack(Mix(Mix(night, teal, t), glow, sweep));
    }
  }

  Canvas canvas(image);
  const Color amber{250, 176, 48}, coral{236, 92, 84}, ice{200, 232, 250}, white{248, 248, 244};
  canvas.ring(742, 250, 150, 176, amber);
  canvas.ring(742, 250, 96, 108, ice, 0.7);
  canvas.ring(742, 250, 0, 46, coral);
  // The diamonds step to the right, shrink and grow more opaque: from radius 22 at alpha 0.35 to
  // radius 12 at alpha 0.85, with every second one 40 pixels lower.
  for (int i = 0; i < 6; i++) canvas.diamond(96 + i * 64, 132 + (i % 2) * 40, 22 - i * 2, ice, 0.35 + 0.1 * i);
  canvas.fillRect(64, 300, 360, 10, amber);
  canvas.fillRect(64, 322, 260, 10, coral, 0.85);
  canvas.fillRect(64, 344, 160, 10, ice, 0.6);
  canvas.fillRect(0, 640, LogoWidth, 4, amber, 0.5);

  // Drop shadow first, then the letters: 13 letters of 6 blocks, centred.
  constexpr std::string_view name = "QelEarlyVideo";
  // The last letter's empty column is taken off so that the visible text is centred: 13 x 72 - 12
  // = 924 pixels, which starts at x = 50 in a 1024-pixel picture.
  const int block = 12, width = static_cast<int>(name.size()) * 6 * block - block;
  const int x = (static_cast<int>(LogoWidth) - width) / 2, y = 480;
  canvas.text(name, x + 4, y + 4, block, Color{2, 8, 24});
  canvas.text(name, x, y, block, white);
  return image;
}

}  // namespace

const RgbImage& BuiltinLogoPicture() {
  // Drawn on the first call and kept for the life of the program. Initialization of a local static
  // is thread-safe, so concurrent first callers get the same finished picture.
  static const RgbImage picture = DrawBuiltinLogo();
  return picture;
}

}  // namespace board
