// Both fonts' tables against the drawings they are generated from (tools/fontgen/latin.txt and
// pc.txt), read here by a parser of the test's own: every glyph drawn directly must appear in the
// table row for row, on the console's 8x19 cell at its drawn line and in the text mode's 8x16 cell
// two lines higher, unless pc.txt draws the text-mode glyph itself. The glyphs the generator
// composes or computes (accents, box drawing, shades) are held to it by `fontgen.py --check`,
// which ctest runs too.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/ConsoleFont.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/mode/TextModeFont.h"

namespace qel::test {
namespace {

constexpr int ConsoleLines = 19;
constexpr int TextModeRows = 16;
constexpr int TextModeShift = 2;  // console line L is text-mode row L - 2

struct Drawing {
  int top = 0;
  std::vector<uint8_t> rows;
};

// ':NAME TOP' starts a glyph; rows are eight '.' or '#'; other lines starting with '#' are
// comments.
std::map<std::string, Drawing> ReadDrawings(const std::string& file) {
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/tools/fontgen/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::map<std::string, Drawing> drawings;
  Drawing* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    size_t first = line.find_first_not_of(" \t\r");
    size_t last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos) continue;
    line = line.substr(first, last - first + 1);
    bool row = line.size() == 8 && line.find_first_not_of(".#") == std::string::npos;
    if (row && current) {
      uint8_t bits = 0;
      for (int i = 0; i < 8; i++)
        if (line[static_cast<size_t>(i)] == '#') bits |= static_cast<uint8_t>(0x80 >> i);
      current->rows.push_back(bits);
    } else if (line[0] == ':') {
      std::istringstream fields(line.substr(1));
      std::string name;
      int top = -1;
      fields >> name >> top;
      current = &drawings[name];
      current->top = top;
    }
  }
  return drawings;
}

std::string CodePoint(int code) {
  char name[8];
  std::snprintf(name, sizeof name, "%04X", code);
  return name;
}

// The drawing placed on a cell of `lines` lines, from cell line `from` on.
std::vector<uint8_t> Placed(const Drawing& d, int lines, int from = 0) {
  std::vector<uint8_t> cell(static_cast<size_t>(lines), 0);
  for (size_t i = 0; i < d.rows.size(); i++) {
    int line = d.top + static_cast<int>(i) - from;
    if (line >= 0 && line < lines) cell[static_cast<size_t>(line)] = d.rows[i];
  }
  return cell;
}

std::vector<uint8_t> Table(const uint8_t* font, int code, int lines) {
  return std::vector<uint8_t>(font + code * lines, font + (code + 1) * lines);
}

TEST(FontDrawings, ConsoleGlyphsAreTheirDrawings) {
  auto latin = ReadDrawings("latin.txt");
  int compared = 0;
  for (int code = 0x21; code <= 0xFF; code++) {
    if (code >= 0x7F && code <= 0xA0) continue;  // no drawing of their own
    auto it = latin.find(CodePoint(code));
    if (it == latin.end()) continue;  // composed from a letter and a mark
    EXPECT_EQ(Table(ConsoleFont, code, ConsoleLines), Placed(it->second, ConsoleLines)) << CodePoint(code);
    compared++;
  }
  EXPECT_GE(compared, 94 + 40) << "every printable ASCII code and most of Latin-1";
}

TEST(FontDrawings, TextModeGlyphsAreTheirDrawingsTwoLinesHigher) {
  auto latin = ReadDrawings("latin.txt");
  auto pc = ReadDrawings("pc.txt");
  for (int code = 0x21; code <= 0x7E; code++) {
    auto own = pc.find(CodePoint(code));
    std::vector<uint8_t> expected = own != pc.end() ? Placed(own->second, TextModeRows)
                                                    : Placed(latin.at(CodePoint(code)), TextModeRows, TextModeShift);
    EXPECT_EQ(Table(TextModeFont, code, TextModeRows), expected) << CodePoint(code);
  }
}

}  // namespace
}  // namespace qel::test
