// What the console's operations leave in the frame buffer after a normal boot: glyph pixels, the
// palette, the cell geometry, strings, the grey band and the status line, clearing and the cursor.
#include <gtest/gtest.h>

#include "ConsoleSupport.h"

using board::TraceOp;
using namespace consoletest;

namespace {

TEST(ConsoleDrawing, CharacterAtTheOriginIsGlyphAWrittenLineByLineFromTheLeft) {
  ConsoleBoard b;
  ASSERT_TRUE(b.installed());
  b.mark();
  b.console().PutChar(0, 0, 0xF0, 'A');

  Frame frame = b.frame();
  EXPECT_TRUE(frame.stray.empty());
  EXPECT_TRUE(CellShows(frame, 0, 0, GlyphA, 0xFFFFFF, 0x000000));
  // Exactly the 152 pixels of the cell, in screen order, and nothing in lines 0-7.
  std::vector<uint32_t> addresses;
  for (const auto& e : b.slice()) {
    if (e.op == TraceOp::MemWrite) addresses.push_back(e.address);
  }
  ASSERT_EQ(addresses.size(), 152u);
  for (unsigned n = 0; n < 152; n++) {
    ASSERT_EQ(addresses[n], PixelAddress(b.base(), n % 8, 8 + n / 8)) << "write " << n;
  }
}

struct CodeCase {
  uint8_t code;
  uint8_t attribute;
  GlyphRows glyph;
  uint32_t ink, background;
};

class ConsoleCharacterCodes : public ::testing::TestWithParam<CodeCase> {};

// Blank codes paint the whole cell in the background; codes without a glyph show the placeholder.
TEST_P(ConsoleCharacterCodes, CellShowsItsGlyphInTheAttributeColours) {
  const CodeCase& c = GetParam();
  ConsoleBoard b;
  b.mark();
  b.console().PutChar(3, 2, c.attribute, c.code);
  EXPECT_TRUE(CellShows(b.frame(), 3, 2, c.glyph, c.ink, c.background));
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleCharacterCodes,
    ::testing::Values(CodeCase{32, 0xF0, GlyphBlank, 0xFFFFFF, 0x000000},
                      CodeCase{32, 0x4E, GlyphBlank, 0x980000, 0xFFFF10},
                      CodeCase{160, 0x0F, GlyphBlank, 0x000000, 0xFFFFFF},
                      CodeCase{0, 0x07, GlyphBlank, 0x000000, 0x989898},
                      CodeCase{0x8F, 0xF0, GlyphO, 0xFFFFFF, 0x000000},
                      CodeCase{127, 0x1E, GlyphO, 0x000098, 0xFFFF10},
                      CodeCase{'A', 0x0F, GlyphA, 0x000000, 0xFFFFFF},
                      CodeCase{'.', 0x8F, GlyphFullStop, 0x101010, 0xFFFFFF}));

// Ink from the high nibble, background from the low one, every palette entry in both roles.
TEST(ConsoleDrawing, EveryPaletteEntryAsInkAndAsBackground) {
  ConsoleBoard b;
  b.mark();
  for (unsigned n = 0; n < 16; n++) {
    b.console().PutChar(static_cast<UINT8>(n), 7, static_cast<UINT8>(n << 4 | (15 - n)), 'O');
  }
  Frame frame = b.frame();
  for (unsigned n = 0; n < 16; n++) {
    EXPECT_TRUE(CellShows(frame, n, 7, GlyphO, Palette[n], Palette[15 - n])) << "entry " << n;
  }
}

struct CellCase {
  uint8_t column, row;
  unsigned left, top;  // first pixel of the cell
};

class ConsoleCellGeometry : public ::testing::TestWithParam<CellCase> {};

TEST_P(ConsoleCellGeometry, CellCoversItsEightBy19Pixels) {
  const CellCase& c = GetParam();
  ConsoleBoard b;
  b.mark();
  b.console().PutChar(c.column, c.row, 0xF0, 'O');
  Frame frame = b.frame();
  EXPECT_TRUE(frame.stray.empty());
  EXPECT_EQ(frame.pixelWrites, 152u);
  unsigned minX = Width, minY = Height, maxX = 0, maxY = 0;
  for (unsigned y = 0; y < Height; y++) {
    for (unsigned x = 0; x < Width; x++) {
      if (frame.at(x, y) == Untouched) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  EXPECT_EQ(minX, c.left);
  EXPECT_EQ(minY, c.top);
  EXPECT_EQ(maxX, c.left + 7);
  EXPECT_EQ(maxY, c.top + 18);
  EXPECT_TRUE(CellShows(frame, c.column, c.row, GlyphO, 0xFFFFFF, 0));
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleCellGeometry,
                         ::testing::Values(CellCase{0, 0, 0, 8}, CellCase{10, 5, 80, 103},
                                           CellCase{1, 1, 8, 27}, CellCase{127, 0, 1016, 8},
                                           CellCase{0, 39, 0, 749},
                                           // the bottom-right cell ends on pixel (1023, 767)
                                           CellCase{127, 39, 1016, 749}));

TEST(ConsoleDrawing, StringDrawsOneCellPerCharacterAndCountsThem) {
  ConsoleBoard b;
  b.mark();
  EXPECT_EQ(b.console().PutString(10, 5, 0xF0, Bytes("ABC")), 3);
  Frame frame = b.frame();
  EXPECT_TRUE(frame.stray.empty());
  EXPECT_EQ(frame.pixelWrites, 3u * 152);
  EXPECT_TRUE(CellShows(frame, 10, 5, GlyphA, 0xFFFFFF, 0));
  EXPECT_TRUE(CellShows(frame, 11, 5, FontGlyph('B'), 0xFFFFFF, 0));
  EXPECT_TRUE(CellShows(frame, 12, 5, FontGlyph('C'), 0xFFFFFF, 0));

  b.mark();
  EXPECT_EQ(b.console().PutString(10, 5, 0xF0, Bytes("")), 0);
  EXPECT_EQ(b.frame().pixelWrites, 0u);
}

// The band is light grey over columns 0-107 and leaves the marker columns alone.
TEST(ConsoleDrawing, FillLineLeavesTheMarkerColumnsAsTheyWere) {
  ConsoleBoard b;
  b.mark();
  b.console().FillLine(39);
  Frame frame = b.frame();
  EXPECT_TRUE(frame.stray.empty());
  for (unsigned c = 0; c < 108; c++) EXPECT_TRUE(CellShows(frame, c, 39, GlyphBlank, 0, 0x989898));
  for (unsigned c = 108; c < 128; c++) EXPECT_TRUE(CellUntouched(frame, c, 39));
  EXPECT_TRUE(CellUntouched(frame, 0, 38));
}

TEST(ConsoleDrawing, StatusLineIsBandThenMessageThenDot) {
  ConsoleBoard b;
  b.mark();
  b.console().PutStatusLine(38, Bytes("Hello"));
  Frame frame = b.frame();
  EXPECT_TRUE(frame.stray.empty());
  const char* message = "Hello";
  for (unsigned c = 0; c < 5; c++) {
    EXPECT_TRUE(CellShows(frame, c, 38, FontGlyph(static_cast<uint8_t>(message[c])), 0x000000,
                          0xFFFFFF));
  }
  EXPECT_TRUE(CellShows(frame, 5, 38, GlyphFullStop, 0x101010, 0xFFFFFF));
  for (unsigned c = 6; c < 108; c++) EXPECT_TRUE(CellShows(frame, c, 38, GlyphBlank, 0, 0x989898));
  for (unsigned c = 108; c < 128; c++) EXPECT_TRUE(CellUntouched(frame, c, 38));
}

// The whole frame, lines 0-7 above the grid included, each pixel once, with no configuration
// access: the clear makes neither the placement nor the device check.
TEST(ConsoleDrawing, ClearScreenZeroesEveryPixelOnce) {
  ConsoleBoard b;
  b.mark();
  EXPECT_EQ(b.console().ClearScreen(), EFI_SUCCESS);
  Frame frame = b.frame();
  EXPECT_TRUE(frame.stray.empty());
  EXPECT_EQ(frame.pixelWrites, 786432u);
  for (unsigned y = 0; y < Height; y++) {
    for (unsigned x = 0; x < Width; x++) ASSERT_EQ(frame.at(x, y), 0u) << x << "," << y;
  }
  for (const auto& e : b.slice()) {
    ASSERT_NE(e.op, TraceOp::IoWrite);
    ASSERT_NE(e.op, TraceOp::IoRead);
  }
}

struct CursorCase {
  uint8_t visible;
  uint8_t before;
  uint8_t after;
};

class ConsoleCursor : public ::testing::TestWithParam<CursorCase> {};

// Index 0x0A, read, index 0x0A again, write: bit 5 set to hide, cleared to show, kept otherwise.
TEST_P(ConsoleCursor, RewritesCursorStartFromTheValueRead) {
  const CursorCase& c = GetParam();
  ConsoleBoard b;
  b.board().portWrite(0x3D4, 1, 0x0A);
  b.board().portWrite(0x3D5, 1, c.before);
  b.mark();
  EXPECT_EQ(b.console().EnableCursor(c.visible), EFI_SUCCESS);
  auto accesses = testsupport::Accesses(b.slice());
  ASSERT_EQ(accesses.size(), 4u);
  uint8_t read = static_cast<uint8_t>(accesses[1].value);
  using testsupport::Access;
  EXPECT_EQ(accesses[0], (Access{TraceOp::IoWrite, 8, 0x3D4, 0x0A}));
  EXPECT_EQ(accesses[1].op, TraceOp::IoRead);
  EXPECT_EQ(accesses[1].address, 0x3D5u);
  EXPECT_EQ(accesses[2], (Access{TraceOp::IoWrite, 8, 0x3D4, 0x0A}));
  uint8_t want = c.visible == 0 ? (read | 0x20) : c.visible == 1 ? (read & ~0x20) : read;
  EXPECT_EQ(accesses[3], (Access{TraceOp::IoWrite, 8, 0x3D5, want}));
  EXPECT_EQ(read, c.before);
  // What the chip's register holds afterwards.
  b.board().portWrite(0x3D4, 1, 0x0A);
  EXPECT_EQ(b.board().portRead(0x3D5, 1), c.after);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleCursor,
                         ::testing::Values(CursorCase{0, 0x0D, 0x2D}, CursorCase{1, 0x2D, 0x0D},
                                           CursorCase{2, 0x2D, 0x2D}, CursorCase{2, 0x0D, 0x0D},
                                           CursorCase{0x80, 0x2E, 0x2E}));

}  // namespace
