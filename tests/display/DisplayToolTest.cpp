// qelboard's screen picture and the report's display and vga sections, on booted boards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

#include "board/chip/GraphicsChip.h"
#include "board/image/PngImage.h"
#include "fonts/TempDirectory.h"
#include "support/BoardFixture.h"
#include "tools/qelboard/BootActions.h"

namespace {

class DisplayTool : public qel::test::TempDirectoryTest {
 protected:
  // Runs the tool as a separate process through the shell and returns its exit code; its output is
  // discarded, so a caller learns only success or failure.
  int run(const std::string& arguments) {
    std::string command = std::string(QEL_QELBOARD_PATH) + " " + arguments + " >/dev/null 2>&1";
    return WEXITSTATUS(std::system(command.c_str()));
  }
  nlohmann::json report(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
  }
  board::RgbImage picture(const std::string& path) {
    board::RgbImage image;
    std::string error;
    // A failed read marks the test as failed but does not stop it, so callers compare the
    // picture's size before they index its pixels.
    EXPECT_TRUE(board::ReadPng(path, image, &error)) << error;
    return image;
  }
};

// Whatever the boot drew, the picture is the frame buffer's 32-bit pixels at 4096 bytes a line.
TEST_F(DisplayTool, DefaultBootShowsTheFrameBufferAt1024x768) {
  auto b = testsupport::MakeBoard();
  b->boot();
  std::string png = PathOf("screen.png"), error;
  ASSERT_TRUE(qelboard::WriteScreen(*b, png, &error)) << error;
  board::RgbImage image = picture(png);
  ASSERT_EQ(image.width, 1024u);
  ASSERT_EQ(image.height, 768u);
  const board::ChipMemory& dram = b->component<board::GraphicsChip>()->dram();
  for (uint32_t y = 0; y < 768; y++) {
    for (uint32_t x = 0; x < 1024; x++) {
      // The mask drops the top byte of the 32-bit pixel, which the RGB picture does not carry.
      // ASSERT ends the test at the first difference instead of reporting up to 786,432 of them.
      ASSERT_EQ(image.pixels[size_t{y} * 1024 + x], dram.read(y * 4096 + x * 4, 4) & 0xFFFFFF) << x << "," << y;
    }
  }

  nlohmann::json r;
  qelboard::AddDisplayReport(*b, r);
  const nlohmann::json& d = r["display"];
  EXPECT_EQ(d["signal"], true);
  EXPECT_EQ(d["width"], 1024);
  EXPECT_EQ(d["height"], 768);
  EXPECT_EQ(d["bpp"], 32);
  EXPECT_EQ(d["pitch"], 4096);
  EXPECT_NEAR(d["refresh_hz"].get<double>(), 60.0, 0.01);
  EXPECT_FALSE(d.contains("reason"));

  // Every register by its name, two uppercase hex digits each.
  std::set<std::string> names = {"MISC"};
  // Builds names such as CR0A from the file prefix and a two-digit index, both ends of the range
  // included.
  auto add = [&](const char* file, unsigned first, unsigned last) {
    for (unsigned i = first; i <= last; i++) {
      char name[8];
      std::snprintf(name, sizeof name, "%s%02X", file, i);
      names.insert(name);
    }
  };
  add("SR", 0x00, 0x04);
  add("GR", 0x00, 0x08);
  add("CR", 0x00, 0x18);
  add("CR", 0x80, 0xD0);
  add("AR", 0x00, 0x14);
  std::set<std::string> keys;
  for (const auto& [key, value] : r["vga"].items()) {
    keys.insert(key);
    EXPECT_TRUE(std::regex_match(value.get<std::string>(), std::regex("0x[0-9A-F]{2}"))) << key << value;
  }
  // Comparing whole sets catches an extra register as well as a missing one; CR19 to CR7F, for
  // instance, must not be reported.
  EXPECT_EQ(keys, names);
  EXPECT_EQ(r["vga"]["CR80"], "0xA8");
  EXPECT_EQ(r["vga"]["CRD0"], "0xC0");
}

TEST_F(DisplayTool, TextModeShowsItsSampleLineAndAScreenOffShowsNoSignal) {
  std::string png = PathOf("text.png");
  ASSERT_EQ(run("boot --set-mode mode3+ --screen " + png), 0);
  board::RgbImage image = picture(png);
  ASSERT_EQ(image.width, 720u);
  ASSERT_EQ(image.height, 400u);
  // The sample's 25 cells of the first text row hold ink; the rest of the screen is black.
  size_t inkInRow = 0, inkElsewhere = 0;
  // Cells are 9 dots wide and 16 lines high, so the sample covers x below 225 and y below 16,
  // which is 3600 dots. Over 300 of them must be lit, which proves that glyphs were drawn without
  // fixing their shapes.
  for (uint32_t y = 0; y < 400; y++) {
    for (uint32_t x = 0; x < 720; x++) {
      if (image.pixels[size_t{y} * 720 + x] == 0) continue;
      (y < 16 && x < 25 * 9 ? inkInRow : inkElsewhere)++;
    }
  }
  EXPECT_GT(inkInRow, 300u);
  EXPECT_EQ(inkElsewhere, 0u);

  // A board whose screen was turned off after the boot: no signal, and the report says why.
  auto b = testsupport::MakeBoard();
  b->boot();
  // The index port selects SR01 and the data port then reads and writes it. Only the screen-off
  // bit is added, so 0x01 becomes the 0x21 expected in the report.
  b->portWrite(0x3C4, 1, 0x01);
  uint32_t sr01 = b->portRead(0x3C5, 1);
  b->portWrite(0x3C5, 1, sr01 | 0x20);
  nlohmann::json r;
  qelboard::AddDisplayReport(*b, r);
  EXPECT_EQ(r["display"]["signal"], false);
  EXPECT_NE(r["display"]["reason"].get<std::string>().find("SR01"), std::string::npos);
  EXPECT_EQ(r["vga"]["SR01"], "0x21");
  std::string off = PathOf("off.png"), error;
  // Losing the signal is not an error for WriteScreen: it still succeeds and writes a black
  // 640x480 picture.
  ASSERT_TRUE(qelboard::WriteScreen(*b, off, &error)) << error;
  board::RgbImage black = picture(off);
  EXPECT_EQ(black.width, 640u);
  EXPECT_EQ(black.height, 480u);
  EXPECT_EQ(black.pixels, std::vector<uint32_t>(size_t{640} * 480, 0));
}

}  // namespace
