// The scanout: a mode programmed port by port and a known memory pattern, compared with the
// picture pixel for pixel.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "display/DisplaySupport.h"

using board::DecodeDisplay;
using board::DisplayState;
using board::GraphicsChip;
using board::ScanOut;
using chipmodel::ChipPorts;
using displaytest::Widen6;

namespace {

// The first pixel that differs, so a failure names one place instead of thousands.
void ExpectPicture(const board::RgbImage& image, uint32_t width, uint32_t height,
                   const std::function<uint32_t(uint32_t, uint32_t)>& expected) {
  // An ASSERT or FAIL here returns from this helper only, so a caller carries on with its later
  // checks. The size checks come first because the loop indexes pixels by width and height.
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  ASSERT_EQ(image.pixels.size(), size_t{width} * height);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      uint32_t want = expected(x, y);
      uint32_t got = image.pixels[size_t{y} * width + x];
      if (got != want) {
        FAIL() << "pixel (" << x << ", " << y << "): 0x" << std::hex << got << ", expected 0x" << want;
      }
    }
  }
}

// Red follows x, green follows y and blue mixes both, so shifted columns and rows show up; pixel
// (1, 2) is 0x070603. The pattern repeats every 256 pixels in either direction.
uint32_t Pattern32(uint32_t x, uint32_t y) { return ((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF); }

// The pitch of 4096 bytes holds 1024 pixels while 640 are shown, so a scanout that stepped by the
// visible width would run into the filler.
TEST(DisplayScanout, Packed32ShowsTheFrameBufferThroughItsPitch) {
  ChipPorts p;
  constexpr uint32_t Pitch = 4096;
  displaytest::ProgramPacked(p, 32, Pitch);
  GraphicsChip& chip = p.chip();
  for (uint32_t y = 0; y < 480; y++) {
    // The 0xAA in bits 24-31 must not reach the picture, because Pattern32 leaves those bits zero.
    for (uint32_t x = 0; x < 640; x++) chip.frameBufferWrite(y * Pitch + x * 4, 4, 0xAA000000 | Pattern32(x, y));
    // White filler in the 384 pixels right of the visible area; it appears in the picture if rows
    // are taken at the wrong distance.
    for (uint32_t x = 640; x < Pitch / 4; x++) chip.frameBufferWrite(y * Pitch + x * 4, 4, 0x00FFFFFF);
  }
  DisplayState s = DecodeDisplay(chip);
  ASSERT_TRUE(s.signal) << s.reason;
  EXPECT_EQ(s.kind, board::ScanKind::Packed);
  EXPECT_EQ(s.bpp, 32u);
  EXPECT_EQ(s.pitch, Pitch);
  EXPECT_EQ(s.horizontalTotal, 800u);
  EXPECT_EQ(s.verticalTotal, 525u);
  // One frame is 800 * 525 = 420000 dots, so 59.94 Hz corresponds to a dot clock of about 25.175
  // MHz.
  EXPECT_NEAR(s.refreshHz, 59.94, 0.01);
  ExpectPicture(ScanOut(chip, s), 640, 480, Pattern32);
}

TEST(DisplayScanout, Packed16WidensRgb565) {
  ChipPorts p;
  displaytest::ProgramPacked(p, 16, 1280);
  GraphicsChip& chip = p.chip();
  // The sum is cut to 16 bits, so the values wrap and spread over all three channels.
  auto value = [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(x * 0x0123 + y * 0x2001); };
  for (uint32_t y = 0; y < 480; y++) {
    for (uint32_t x = 0; x < 640; x++) chip.frameBufferWrite(y * 1280 + x * 2, 2, value(x, y));
  }
  // The extremes of each channel, written over the first pixels.
  const uint16_t corners[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821};
  // Widening repeats a channel's top bits below it, so full scale becomes 0xFF. 0x0821 has 1 in
  // each channel: red and blue give 1 << 3 = 8, the six-bit green gives 1 << 2 = 4.
  const uint32_t widened[] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x080408};
  // Has to follow the pattern loop, which would otherwise overwrite these five pixels.
  for (uint32_t i = 0; i < 5; i++) chip.frameBufferWrite(i * 2, 2, corners[i]);
  DisplayState s = DecodeDisplay(chip);
  ASSERT_TRUE(s.signal) << s.reason;
  EXPECT_EQ(s.bpp, 16u);
  EXPECT_EQ(s.pitch, 1280u);
  ExpectPicture(ScanOut(chip, s), 640, 480, [&](uint32_t x, uint32_t y) -> uint32_t {
    if (y == 0 && x < 5) return widened[x];
    uint16_t v = value(x, y);
    uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  });
}

TEST(DisplayScanout, Packed8GoesThroughTheDacAndThePixelMask) {
  ChipPorts p;
  displaytest::ProgramPacked(p, 8, 640);
  GraphicsChip& chip = p.chip();
  std::array<std::array<uint8_t, 3>, 256> levels;
  for (unsigned i = 0; i < 256; i++) {
    // Red holds the low six bits of the index and green the high six, so no two of the 256 entries
    // share a colour and a wrong index is visible.
    levels[i] = {static_cast<uint8_t>(i & 0x3F), static_cast<uint8_t>((i >> 2) & 0x3F),
                 static_cast<uint8_t>((255 - i) & 0x3F)};
    p.dac(static_cast<uint8_t>(i), levels[i][0], levels[i][1], levels[i][2]);
  }
  for (uint32_t y = 0; y < 480; y++) {
    for (uint32_t x = 0; x < 640; x += 4) {
      uint32_t word = 0;
      // The leftmost of the four pixels goes into the lowest byte, which is the lowest address in
      // the frame buffer.
      for (uint32_t k = 0; k < 4; k++) word |= ((x + k + y) & 0xFFu) << (8 * k);
      chip.frameBufferWrite(y * 640 + x, 4, word);
    }
  }
  auto colour = [&](unsigned index) {
    return Widen6(levels[index][0]) << 16 | Widen6(levels[index][1]) << 8 | Widen6(levels[index][2]);
  };
  DisplayState s = DecodeDisplay(chip);
  ASSERT_TRUE(s.signal) << s.reason;
  EXPECT_EQ(s.bpp, 8u);
  ExpectPicture(ScanOut(chip, s), 640, 480, [&](uint32_t x, uint32_t y) { return colour((x + y) & 0xFF); });
  // The mask is ANDed with the pixel before the DAC lookup, so value 0x35 now shows entry 0x05.
  // The state decoded earlier is reused, so the scanout has to pick up the new mask from the chip.
  p.out(0x3C6, 0x0F);
  ExpectPicture(ScanOut(chip, s), 640, 480, [&](uint32_t x, uint32_t y) { return colour((x + y) & 0x0F); });
}

TEST(DisplayScanout, StartAddressAndRowRepeatMoveTheSource) {
  ChipPorts p;
  displaytest::ProgramPacked(p, 32, 2560);
  GraphicsChip& chip = p.chip();
  for (uint32_t line = 0; line < 600; line++) {
    for (uint32_t x = 0; x < 640; x++) chip.frameBufferWrite(0x10000 + line * 2560 + x * 4, 4, Pattern32(x, line));
  }
  // Start 0x4000 doublewords: CRAF 0x00, CR0C 0x40, CR0D 0x00.
  p.cr(0x0C, 0x40);
  p.cr(0x0D, 0x00);
  DisplayState s = DecodeDisplay(chip);
  ASSERT_TRUE(s.signal) << s.reason;
  // The start registers count doublewords and the decoded start counts bytes: 0x4000 * 4 =
  // 0x10000, where the pattern was written.
  EXPECT_EQ(s.start, 0x10000u);
  ExpectPicture(ScanOut(chip, s), 640, 480, Pattern32);
  // Line doubling and two scan lines per memory row: each memory row shows four times.
  p.cr(0x09, 0x81);
  ExpectPicture(ScanOut(chip, DecodeDisplay(chip)), 640, 480,
                [](uint32_t x, uint32_t y) { return Pattern32(x, y / 4); });
}

TEST(DisplayScanout, PaletteHandedToTheCpuShowsTheOverscanColour) {
  ChipPorts p;
  displaytest::ProgramPacked(p, 32, 2560);
  // Six-bit levels: 0x3F widens to 0xFF and 0x15 to 0x55, which gives the 0xFF0055 expected below.
  p.dac(0x07, 0x3F, 0x00, 0x15);
  p.ar(0x11, 0x07);  // leaves the index with bit 5 clear
  DisplayState s = DecodeDisplay(p.chip());
  ASSERT_TRUE(s.signal);
  ExpectPicture(ScanOut(p.chip(), s), 640, 480, [](uint32_t, uint32_t) { return 0xFF0055u; });
}

// Text mode: characters and attributes from planes 0 and 1, glyphs from plane 2 uploaded through
// the legacy window, colours through the attribute palette and the DAC.
class DisplayText : public ::testing::Test {
 protected:
  // With nine-dot characters this makes 80 * 9 = 720 by 25 * 16 = 400 pixels.
  static constexpr unsigned Columns = 80, Rows = 25, CellHeight = 16;

  void SetUp() override {
    p.enable(ExtendedCrtcUnlock);
    p.out(0x3C2, 0x67);
    displaytest::ProgramTiming(p, displaytest::Text720);
    p.cr(0x09, 0x0F);
    p.cr(0x13, 40);
    // Bit 5 hides the cursor, so only a test that rewrites this register sees one.
    p.cr(0x0A, 0x20);
    p.sr(0x03, 0x00);
    p.gr(0x08, 0xFF);
    // The reversed order makes attribute colour 4 use DAC entry 11, so a scanout that skipped the
    // attribute palette would show wrong colours.
    for (unsigned i = 0; i < 16; i++) p.ar(static_cast<uint8_t>(i), static_cast<uint8_t>(15 - i));
    p.ar(0x10, 0x0C);  // text, line graphics, blink
    p.ar(0x12, 0x0F);
    p.ar(0x13, 0x08);
    p.ar(0x14, 0x00);
    for (unsigned i = 0; i < 16; i++) {
      p.dac(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 4), static_cast<uint8_t>(63 - i * 4),
            static_cast<uint8_t>(i * 2));
    }
    // Glyphs of the test's own drawing: each row a different pattern per code.
    for (unsigned c = 0; c < 256; c++) {
      for (unsigned line = 0; line < CellHeight; line++) {
        font[c][line] = static_cast<uint8_t>((c * 37 + line * 11) ^ (line << 4));
      }
    }
    font[0xDB].fill(0xFF);
    // The last dot of 0x55 is set, so wrongly repeating it into the ninth column would be noticed.
    font[0xB0].fill(0x55);
    uploadFont();
    text.fill(0);
    for (unsigned i = 0; i < Columns * Rows; i++) {
      text[2 * i] = static_cast<uint8_t>(i * 7);
      text[2 * i + 1] = static_cast<uint8_t>(i * 13);
    }
    text[0] = 0xDB;  // line graphics: the ninth column continues the glyph
    text[2] = 0xB0;  // not line graphics: ninth column background
    writeText();
    displaytest::Run(p, 0x00);
  }

  void uploadFont() {
    p.selectFontPlane();
    for (unsigned c = 0; c < 256; c++) {
      for (unsigned line = 0; line < CellHeight; line++) {
        p.chip().legacyMemoryWrite(0xA0000 + 32 * c + line, 1, font[c][line]);
      }
    }
    p.selectTextPlanes();
  }
  void writeText() {
    // Even offsets carry the character codes and odd offsets the attributes.
    for (unsigned i = 0; i < text.size(); i++) p.chip().legacyMemoryWrite(0xB8000 + i, 1, text[i]);
  }

  uint32_t colour(unsigned index4) const {
    unsigned dac = 15 - index4;  // the attribute palette above reverses
    return Widen6(static_cast<uint8_t>(dac * 4)) << 16 | Widen6(static_cast<uint8_t>(63 - dac * 4)) << 8 |
           Widen6(static_cast<uint8_t>(dac * 2));
  }
  uint32_t expected(uint32_t x, uint32_t y, int cursorCell = -1, unsigned cursorFirst = 0,
                    unsigned cursorLast = 0) const {
    unsigned column = x / 9, dot = x % 9, row = y / CellHeight, line = y % CellHeight;
    unsigned cell = row * Columns + column;
    uint8_t code = text[2 * cell], attribute = text[2 * cell + 1];
    uint8_t glyph = font[code][line];
    // Dots 0-7 run from bit 7 down to bit 0. The ninth dot repeats bit 0 for codes 0xC0-0xDF and
    // is background for the rest.
    bool on = dot < 8 ? ((glyph >> (7 - dot)) & 1) : (code >= 0xC0 && code <= 0xDF && (glyph & 1));
    if (static_cast<int>(cell) == cursorCell && line >= cursorFirst && line <= cursorLast) on = true;
    // With blink enabled, attribute bit 7 is not part of the background, which leaves three bits
    // for it. Cells with that bit set are expected with their glyph visible.
    return colour(on ? attribute & 0x0F : (attribute >> 4) & 0x07);
  }

  ChipPorts p;
  std::array<std::array<uint8_t, CellHeight>, 256> font{};
  std::array<uint8_t, 2 * Columns * Rows> text{};
};

TEST_F(DisplayText, ShowsTheTextBufferInTheUploadedFont) {
  DisplayState s = DecodeDisplay(p.chip());
  ASSERT_TRUE(s.signal) << s.reason;
  EXPECT_EQ(s.kind, board::ScanKind::Text);
  EXPECT_EQ(s.width, 720u);
  EXPECT_EQ(s.height, 400u);
  EXPECT_EQ(s.pitch, 160u);
  EXPECT_NEAR(s.refreshHz, 70.09, 0.01);
  ExpectPicture(ScanOut(p.chip(), s), 720, 400, [&](uint32_t x, uint32_t y) { return expected(x, y); });
}

TEST_F(DisplayText, CursorCoversItsLinesOfItsCell) {
  p.cr(0x0E, 0x00);
  // The cursor position counts character cells, not bytes: 1 * 80 + 3 = 83.
  p.cr(0x0F, 83);  // row 1, column 3
  p.cr(0x0B, 0x0F);
  p.cr(0x0A, 0x0D);
  ExpectPicture(ScanOut(p.chip(), DecodeDisplay(p.chip())), 720, 400,
                [&](uint32_t x, uint32_t y) { return expected(x, y, 83, 13, 15); });
}

TEST_F(DisplayText, EightDotCharactersAndAnotherStart) {
  p.sr(0x01, 0x01);
  p.cr(0x0C, 0x00);
  p.cr(0x0D, 80);  // start one row down
  DisplayState s = DecodeDisplay(p.chip());
  ASSERT_TRUE(s.signal) << s.reason;
  EXPECT_EQ(s.width, 640u);
  board::RgbImage image = ScanOut(p.chip(), s);
  ASSERT_EQ(image.width, 640u);
  for (uint32_t y : {0u, 7u, 200u, 383u}) {
    for (uint32_t x = 0; x < 640; x++) {
      unsigned column = x / 8, line = y % CellHeight, cell = (y / CellHeight + 1) * Columns + column;
      uint8_t code = text[2 * cell], attribute = text[2 * cell + 1];
      bool on = (font[code][line] >> (7 - x % 8)) & 1;
      ASSERT_EQ(image.pixels[size_t{y} * 640 + x], colour(on ? attribute & 0x0F : (attribute >> 4) & 7))
          << x << "," << y;
    }
  }
}

TEST(DisplayScanout, Planar16CombinesTheFourPlanes) {
  ChipPorts p;
  p.enable(ExtendedCrtcUnlock);
  p.out(0x3C2, 0xE3);
  displaytest::ProgramTiming(p, displaytest::Vga640);
  // The same 40 that gives 160 bytes per row in the text tests gives 80 here, because CR17 selects
  // byte addressing.
  p.cr(0x13, 40);
  p.cr(0x17, 0xE3);  // byte addressing
  p.gr(0x06, 0x05);
  p.gr(0x08, 0xFF);
  p.sr(0x04, 0x06);
  for (unsigned i = 0; i < 16; i++) p.ar(static_cast<uint8_t>(i), static_cast<uint8_t>(i));
  p.ar(0x10, 0x01);
  p.ar(0x12, 0x0F);
  for (unsigned i = 0; i < 16; i++) p.dac(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 4), 0, static_cast<uint8_t>(60 - i * 4));
  // Each plane steps at its own rate from its own offset, so swapped or repeated planes give
  // different colours.
  auto plane = [](unsigned index, uint32_t offset) { return static_cast<uint8_t>(offset * (index + 3) + index * 0x35); };
  for (unsigned i = 0; i < 4; i++) {
    // Enables a single plane for writing, so the four passes can use the same addresses without
    // overwriting each other.
    p.sr(0x02, static_cast<uint8_t>(1u << i));
    for (uint32_t offset = 0; offset < 80 * 480; offset++) p.chip().legacyMemoryWrite(0xA0000 + offset, 1, plane(i, offset));
  }
  displaytest::Run(p, 0x01);
  DisplayState s = DecodeDisplay(p.chip());
  ASSERT_TRUE(s.signal) << s.reason;
  EXPECT_EQ(s.kind, board::ScanKind::Planar16);
  EXPECT_EQ(s.pitch, 80u);
  ExpectPicture(ScanOut(p.chip(), s), 640, 480, [&](uint32_t x, uint32_t y) {
    uint32_t offset = y * 80 + x / 8;
    unsigned index = 0;
    // Plane i supplies bit i of the colour index. For pixel (8, 0) the plane bytes are 0x03, 0x39,
    // 0x6F and 0xA5; their top bits are 0, 0, 0 and 1, so the index is 8 and the DAC levels are
    // 32, 0 and 28.
    for (unsigned i = 0; i < 4; i++) index |= ((plane(i, offset) >> (7 - x % 8)) & 1u) << i;
    return Widen6(static_cast<uint8_t>(index * 4)) << 16 | Widen6(static_cast<uint8_t>(60 - index * 4));
  });
}

}  // namespace
