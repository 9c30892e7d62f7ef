// The font-sheet command: one picture of both fonts that a person can read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "board/image/PngImage.h"
#include "fonts/TempDirectory.h"
#include "tools/qelboard/FontSheetCommand.h"

namespace qel::test {
namespace {

using FontSheet = TempDirectoryTest;

TEST_F(FontSheet, WritesOnePictureWithBothGrids) {
  std::ostringstream err;
  ASSERT_EQ(0, qelboard::FontSheetCommand(PathOf("sheet.png"), err)) << err.str();
  EXPECT_EQ("", err.str());

  board::RgbImage sheet;
  std::string error;
  ASSERT_TRUE(board::ReadPng(PathOf("sheet.png"), sheet, &error)) << error;
  // Two 16x16 grids of glyphs enlarged at least twice, side by side.
  EXPECT_GE(sheet.width, 2u * 16 * 8 * 2);
  EXPECT_GE(sheet.height, 16u * 19 * 2);
  const auto ink = std::count(sheet.pixels.begin(), sheet.pixels.end(), 0x000000u);
  EXPECT_GT(ink, 0);
  EXPECT_LT(ink, std::ssize(sheet.pixels) / 2);
}

TEST_F(FontSheet, ReportsAFileItCannotWrite) {
  std::ostringstream err;
  const std::string path = PathOf("missing-directory/sheet.png");
  EXPECT_EQ(1, qelboard::FontSheetCommand(path, err));
  EXPECT_NE(std::string::npos, err.str().find(path)) << err.str();
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace qel::test
