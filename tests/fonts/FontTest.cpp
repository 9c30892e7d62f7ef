// The two built-in fonts: the console's 8x19 glyphs, whose coverage and line placement the
// console's callers rely on, and the 8x16 code page 437 glyphs of the text mode, whose box
// drawing must join from cell to cell.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/ConsoleFont.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/mode/TextModeFont.h"

namespace qel::test {
namespace {

// A view of one glyph: `lines` bytes, bit 7 the leftmost pixel.
struct Glyph {
  const uint8_t* rows;
  int lines;

  bool Blank() const { return First() < 0; }
  bool InkIn(int from, int to) const {
    for (int line = from; line <= to; ++line)
      if (rows[line]) return true;
    return false;
  }
  int First() const {
    for (int line = 0; line < lines; ++line)
      if (rows[line]) return line;
    return -1;
  }
  int Last() const {
    for (int line = lines - 1; line >= 0; --line)
      if (rows[line]) return line;
    return -1;
  }
  // Bit r set when row r has ink in the given column.
  uint32_t Column(int column) const {
    uint32_t bits = 0;
    for (int line = 0; line < lines; ++line)
      if (rows[line] & (0x80 >> column)) bits |= 1u << line;
    return bits;
  }
  int Ink() const {
    int count = 0;
    for (int line = 0; line < lines; ++line) count += std::popcount(rows[line]);
    return count;
  }
  bool SameAs(const Glyph& other, int from = 0) const {
    return std::memcmp(rows + from, other.rows + from, size_t(lines - from)) == 0;
  }
};

Glyph Console(int code) { return {ConsoleFont + code * CONSOLE_FONT_GLYPH_LINES, 19}; }
Glyph TextMode(int code) { return {TextModeFont + code * TEXT_MODE_FONT_GLYPH_ROWS, 16}; }

std::string Hex(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", code);
  return text;
}

// ---- Console font ---------------------------------------------------------------------------------

TEST(FontConsole, TellingRowsAreExact) {
  const struct {
    int code;
    std::array<uint8_t, 19> rows;
  } cases[] = {
      {46, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x18, 0, 0, 0, 0}},
      {48, {0, 0, 0, 0, 0, 0x18, 0x24, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x24, 0x18, 0, 0, 0, 0}},
      {65, {0, 0, 0, 0, 0, 0x18, 0x24, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0, 0, 0, 0}},
      {79, {0, 0, 0, 0, 0, 0x3C, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x3C, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(0, std::memcmp(Console(c.code).rows, c.rows.data(), c.rows.size()));
  }
}

TEST(FontConsole, CoverageByCodeRange) {
  const struct {
    int first, last;
    bool drawn;
  } ranges[] = {{0, 32, false}, {33, 126, true}, {160, 160, false}, {161, 255, true}};
  for (const auto& range : ranges)
    for (int code = range.first; code <= range.last; ++code)
      EXPECT_EQ(range.drawn, !Console(code).Blank()) << Hex(code);
}

TEST(FontConsole, CodesWithoutGlyphShowCapitalO) {
  for (int code = 127; code <= 159; ++code) {
    if (code == 141 || code == 156) continue;
    EXPECT_TRUE(Console(code).SameAs(Console('O'))) << Hex(code);
  }
}

TEST(FontConsole, Codes141And156AreSmallGlyphsOfTheirOwn) {
  for (int code : {141, 156}) {
    SCOPED_TRACE(code);
    const Glyph glyph = Console(code);
    EXPECT_FALSE(glyph.Blank());
    EXPECT_GE(glyph.First(), 6);
    EXPECT_LE(glyph.Last(), 10);
    EXPECT_FALSE(glyph.SameAs(Console('O')));
  }
  EXPECT_FALSE(Console(141).SameAs(Console(156)));
}

TEST(FontConsole, NoGlyphUsesTheLinesBetweenTextRows) {
  for (int code = 0; code < 256; ++code) {
    const Glyph glyph = Console(code);
    EXPECT_FALSE(glyph.InkIn(0, 0)) << Hex(code);
    EXPECT_FALSE(glyph.InkIn(17, 18)) << Hex(code);
  }
}

TEST(FontConsole, CapitalsAndDigitsStandOnLines5To14) {
  std::string upright = "ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789";
  for (char c : upright) {
    EXPECT_EQ(5, Console(c).First()) << c;
    EXPECT_EQ(14, Console(c).Last()) << c;
  }
  EXPECT_EQ(5, Console('Q').First());
  EXPECT_EQ(15, Console('Q').Last()) << "the tail of Q";
}

TEST(FontConsole, DescendersReachLine16AndOtherSmallLettersSitOnLine14) {
  for (char c = 'a'; c <= 'z'; ++c) {
    const bool descends = std::string("gjpqy").find(c) != std::string::npos;
    EXPECT_EQ(descends ? 16 : 14, Console(c).Last()) << c;
  }
}

// Each accented letter is its bare letter with a mark in the lines above it (or, for the
// cedilla, below): capitals keep lines 5-18 of the bare capital and carry the mark in lines 1-4;
// small letters keep their x-height body from line 8.
TEST(FontConsole, AccentedLettersAreTheBareLetterWithAMark) {
  const struct {
    const char* codes;  // Latin-1 codes, as bytes
    char base;
    bool capital;
  } families[] = {
      {"\xC0\xC1\xC2\xC3\xC4\xC5", 'A', true}, {"\xC8\xC9\xCA\xCB", 'E', true},
      {"\xCC\xCD\xCE\xCF", 'I', true},         {"\xD1", 'N', true},
      {"\xD2\xD3\xD4\xD5\xD6", 'O', true},     {"\xD9\xDA\xDB\xDC", 'U', true},
      {"\xDD", 'Y', true},                     {"\xE0\xE1\xE2\xE3\xE4\xE5", 'a', false},
      {"\xE8\xE9\xEA\xEB", 'e', false},        {"\xF1", 'n', false},
      {"\xF2\xF3\xF4\xF5\xF6", 'o', false},    {"\xF9\xFA\xFB\xFC", 'u', false},
      {"\xFD\xFF", 'y', false},
  };
  for (const auto& family : families)
    for (const char* c = family.codes; *c; ++c) {
      const int code = static_cast<uint8_t>(*c);
      SCOPED_TRACE(Hex(code));
      const Glyph glyph = Console(code);
      if (family.capital) {
        EXPECT_TRUE(glyph.InkIn(1, 4));
        EXPECT_TRUE(glyph.SameAs(Console(family.base), 5));
      } else {
        EXPECT_TRUE(glyph.InkIn(4, 7));
        EXPECT_TRUE(glyph.SameAs(Console(family.base), 8));
      }
    }
  // Cedillas hang below the baseline, inside the descender lines.
  for (const auto& [code, base] : {std::pair{0xC7, 'C'}, std::pair{0xE7, 'c'}}) {
    SCOPED_TRACE(Hex(code));
    EXPECT_EQ(0, std::memcmp(Console(code).rows, Console(base).rows, 15));
    EXPECT_TRUE(Console(code).InkIn(15, 16));
  }
}

// ---- Text-mode font (code page 437) -------------------------------------------------------------

TEST(FontTextMode, PrintableAsciiDrawnAndSpacesBlank) {
  for (int code = 33; code <= 126; ++code) EXPECT_FALSE(TextMode(code).Blank()) << Hex(code);
  for (int code : {0x00, 0x20, 0xFF}) EXPECT_TRUE(TextMode(code).Blank()) << Hex(code);
  for (int code = 1; code <= 31; ++code) EXPECT_FALSE(TextMode(code).Blank()) << Hex(code);
}

// Every box-drawing character leaves the cell exactly where its arms point, with one line for a
// single arm and two for a double one, and at the same place as the plain lines, so that any two
// neighbours join.
TEST(FontTextMode, BoxDrawingLinesLeaveTheCellWhereTheyJoin) {
  enum : int { Single = 1, Double = 2 };
  const struct {
    int code;
    int up, down, left, right;
  } boxes[] = {
      {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0},
      {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0},
      {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
      {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
      {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
      {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
      {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2},
      {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
      {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1},
      {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
  };
  // What an edge shows for no, a single and a double line: the top and bottom rows of the
  // vertical lines, the outer columns of the horizontal ones.
  const uint8_t verticalEdge[] = {0, TextMode(0xB3).rows[0], TextMode(0xBA).rows[0]};
  const uint32_t horizontalEdge[] = {0, TextMode(0xC4).Column(0), TextMode(0xCD).Column(0)};
  ASSERT_EQ(1, std::popcount(verticalEdge[Single]));
  ASSERT_EQ(2, std::popcount(verticalEdge[Double]));
  ASSERT_EQ(1, std::popcount(horizontalEdge[Single]));
  ASSERT_EQ(2, std::popcount(horizontalEdge[Double]));
  // The plain lines run straight through the cell.
  for (int code : {0xB3, 0xBA})
    for (int row = 1; row < 16; ++row) ASSERT_EQ(TextMode(code).rows[0], TextMode(code).rows[row]);
  for (int code : {0xC4, 0xCD})
    for (int column = 1; column < 8; ++column)
      ASSERT_EQ(TextMode(code).Column(0), TextMode(code).Column(column));

  for (const auto& box : boxes) {
    SCOPED_TRACE(Hex(box.code));
    const Glyph glyph = TextMode(box.code);
    EXPECT_EQ(verticalEdge[box.up], glyph.rows[0]);
    EXPECT_EQ(verticalEdge[box.down], glyph.rows[15]);
    EXPECT_EQ(horizontalEdge[box.left], glyph.Column(0));
    EXPECT_EQ(horizontalEdge[box.right], glyph.Column(7));
  }
}

TEST(FontTextMode, BlocksFillTheirPartOfTheCell) {
  for (int row = 0; row < 16; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(0xFF, TextMode(0xDB).rows[row]);
    EXPECT_EQ(row < 8 ? 0x00 : 0xFF, TextMode(0xDC).rows[row]);
    EXPECT_EQ(0xF0, TextMode(0xDD).rows[row]);
    EXPECT_EQ(0x0F, TextMode(0xDE).rows[row]);
    EXPECT_EQ(row < 8 ? 0xFF : 0x00, TextMode(0xDF).rows[row]);
  }
}

// Shades are a quarter, a half and three quarters ink, in a pattern that repeats every two rows,
// so that a field of them shows no seams.
TEST(FontTextMode, ShadesTileWithoutSeams) {
  const int quarters[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    const Glyph shade = TextMode(0xB0 + i);
    SCOPED_TRACE(Hex(0xB0 + i));
    EXPECT_EQ(quarters[i] * 16 * 8 / 4, shade.Ink());
    for (int row = 2; row < 16; ++row) EXPECT_EQ(shade.rows[row - 2], shade.rows[row]);
  }
}

}  // namespace
}  // namespace qel::test
