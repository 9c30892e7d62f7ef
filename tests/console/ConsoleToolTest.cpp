// qelboard's console actions: what they draw (seen in the trace file the tool writes and in the
// screen picture), what the report says, and how bad arguments and a missing console end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "ConsoleSupport.h"
#include "board/image/PngImage.h"
#include "fonts/TempDirectory.h"

using namespace consoletest;

namespace {

class ConsoleTool : public qel::test::TempDirectoryTest {
 protected:
  int Run(const std::string& arguments) {
    std::string command = std::string(QEL_QELBOARD_PATH) + " boot " + arguments + " >" +
                          PathOf("out.txt") + " 2>&1";
    return WEXITSTATUS(std::system(command.c_str()));
  }
  std::string Output() {
    std::stringstream text;
    text << std::ifstream(PathOf("out.txt")).rdbuf();
    return text.str();
  }
  nlohmann::json Report() { return nlohmann::json::parse(std::ifstream(PathOf("r.json"))); }
  // The writes of the trace file laid onto a frame at `base`.
  Frame TraceFrame(uint32_t base = DefaultBase) {
    std::ifstream csv(PathOf("t.csv"));
    std::string line;
    std::getline(csv, line);
    std::vector<board::TraceEntry> writes;
    while (std::getline(csv, line)) {
      std::stringstream fields(line);
      std::string seq, op, width, address, value;
      std::getline(fields, seq, ',');
      std::getline(fields, op, ',');
      if (op != "mem_write") continue;
      std::getline(fields, width, ',');
      std::getline(fields, address, ',');
      std::getline(fields, value, ',');
      writes.push_back(board::TraceEntry{std::stoull(value, nullptr, 16),
                                         static_cast<uint32_t>(std::stoul(address, nullptr, 16)),
                                         board::TraceOp::MemWrite,
                                         static_cast<uint8_t>(std::stoul(width))});
    }
    Frame frame(base);
    frame.apply(writes);
    return frame;
  }
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

TEST_F(ConsoleTool, PrintDrawsTheTextAndTheReportCountsEachAction) {
  ASSERT_EQ(Run("--print 10,5,0xF0,ABC --status-line 38,Hello --print 0,1,0x0F,a,b --cursor 0 "
                "--report " + PathOf("r.json") + " --trace " + PathOf("t.csv")),
            0)
      << Output();
  nlohmann::json console = Report()["console"];
  EXPECT_TRUE(console["installed"].get<bool>());
  ASSERT_EQ(console["actions"].size(), 4u);
  const char* kinds[] = {"print", "status-line", "print", "cursor"};
  // The band, the five letters and the dot; the text after the third comma keeps its commas.
  const unsigned drawn[] = {3, 108 + 5 + 1, 3, 0};
  for (size_t n = 0; n < 4; n++) {
    EXPECT_EQ(console["actions"][n]["action"], kinds[n]);
    EXPECT_EQ(console["actions"][n]["drawn"], drawn[n]) << kinds[n];
  }
  Frame frame = TraceFrame();
  EXPECT_TRUE(CellShows(frame, 10, 5, GlyphA, 0xFFFFFF, 0));
  EXPECT_TRUE(CellShows(frame, 12, 5, FontGlyph('C'), 0xFFFFFF, 0));
  EXPECT_TRUE(CellShows(frame, 1, 1, FontGlyph(','), 0, 0xFFFFFF));
  EXPECT_TRUE(CellShows(frame, 5, 38, GlyphFullStop, 0x101010, 0xFFFFFF));
}

// Text from a UTF-8 terminal within Latin-1 is drawn as the Latin-1 characters; other bytes go to
// the console as they are. The report keeps every byte: text that is not UTF-8 appears there as
// its Latin-1 reading.
TEST_F(ConsoleTool, TextWithinLatin1IsDrawnAsLatin1) {
  struct Case {
    const char* text;
    std::vector<uint8_t> codes;
    const char* reported;
  };
  for (const Case& c : {Case{"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}, "\xC3\xA9t\xC3\xA9"},  // "été"
                        Case{"\xE2\x82\xAC", {0xE2, 0x82, 0xAC}, "\xE2\x82\xAC"},  // above U+00FF
                        Case{"\xE9t", {0xE9, 't'}, "\xC3\xA9t"}}) {                  // not UTF-8
    ASSERT_EQ(Run("--print " + Quoted(std::string("0,0,0xF0,") + c.text) + " --report " +
                  PathOf("r.json") + " --trace " + PathOf("t.csv")),
              0);
    nlohmann::json report = Report();
    EXPECT_EQ(report["console"]["actions"][0]["drawn"], c.codes.size());
    EXPECT_EQ(report["console"]["actions"][0]["argument"], std::string("0,0,0xF0,") + c.reported);
    EXPECT_EQ(report["actions"][0]["argument"], std::string("0,0,0xF0,") + c.reported);
    Frame frame = TraceFrame();
    for (unsigned n = 0; n < c.codes.size(); n++) {
      EXPECT_TRUE(CellShows(frame, n, 0, FontGlyph(c.codes[n]), 0xFFFFFF, 0)) << c.text;
    }
  }
}

TEST_F(ConsoleTool, MalformedArgumentsExitWithStatusTwo) {
  for (const char* bad :
       {"--print 10,5,0xF0", "--print 10", "--print x,5,0xF0,A", "--print 10,5,0x1F0,A",
        "--print 256,5,0xF0,A", "--print -1,5,0xF0,A", "--print 10,,0xF0,A", "--print ' 1,5,0xF0,A'",
        "--print 10,5,0x,A", "--status-line 38", "--status-line abc,Hi", "--status-line 300,Hi",
        "--cursor 3", "--cursor on"}) {
    EXPECT_EQ(Run(bad), 2) << bad;
    EXPECT_NE(Output().find("qelboard: --"), std::string::npos) << bad << ": " << Output();
  }
}

// A module that finds no console draws nothing; the tool does the same and records it.
TEST_F(ConsoleTool, MissingConsoleIsRecordedAndNothingIsDrawn) {
  const std::string missing = "--set pei.install_ppi_status=0x80000009 --trace " + PathOf("t.csv");
  ASSERT_EQ(Run(missing), 0);
  size_t bootWrites = TraceFrame().pixelWrites;
  ASSERT_EQ(Run(missing + " --print 10,5,0xF0,ABC --clear --report " + PathOf("r.json")), 0);
  EXPECT_NE(Output().find("not installed"), std::string::npos);
  nlohmann::json console = Report()["console"];
  EXPECT_FALSE(console["installed"].get<bool>());
  ASSERT_EQ(console["actions"].size(), 2u);
  for (const auto& action : console["actions"]) {
    EXPECT_FALSE(action["installed"].get<bool>());
    EXPECT_EQ(action["drawn"], 0);
  }
  EXPECT_EQ(TraceFrame().pixelWrites, bootWrites);
}

// The monitor's picture, decoded from the registers and video memory, shows the text.
TEST_F(ConsoleTool, ScreenShowsTheTextInItsColours) {
  ASSERT_EQ(Run("--print 10,5,0xF0,ABC --print 20,6,0x0F,ABC --status-line 38,Hello --screen " +
                PathOf("s.png")),
            0)
      << Output();
  board::RgbImage image;
  std::string error;
  ASSERT_TRUE(board::ReadPng(PathOf("s.png"), image, &error)) << error;
  ASSERT_EQ(image.width, Width);
  ASSERT_EQ(image.height, Height);
  Frame screen(DefaultBase);
  for (size_t n = 0; n < image.pixels.size(); n++) screen.pixels[n] = image.pixels[n] & 0xFFFFFF;
  EXPECT_TRUE(CellShows(screen, 10, 5, GlyphA, 0xFFFFFF, 0x000000));
  EXPECT_TRUE(CellShows(screen, 11, 5, FontGlyph('B'), 0xFFFFFF, 0x000000));
  EXPECT_TRUE(CellShows(screen, 12, 5, FontGlyph('C'), 0xFFFFFF, 0x000000));
  EXPECT_TRUE(CellShows(screen, 20, 6, GlyphA, 0x000000, 0xFFFFFF));
  EXPECT_TRUE(CellShows(screen, 0, 38, FontGlyph('H'), 0x000000, 0xFFFFFF));
  EXPECT_TRUE(CellShows(screen, 5, 38, GlyphFullStop, 0x101010, 0xFFFFFF));
  for (unsigned c = 6; c < 108; c++) EXPECT_TRUE(CellShows(screen, c, 38, GlyphBlank, 0, 0x989898));
}

}  // namespace
