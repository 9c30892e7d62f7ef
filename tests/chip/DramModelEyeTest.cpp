// The eye: which settings the memory works at, from the default, a seed or a file; soft edges;
// the margins MC 0x3D0 reports; and what failing lanes look like to the test engine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "board/dram/DramEye.h"
#include "chip/DramModelSupport.h"
#include "fonts/TempDirectory.h"

using namespace drammodel;
namespace mc = board::mc;
using board::DramEye;
using board::DramTestEngine;

namespace {

// With this strap the class-40 memory is judged against the eye. Bit 23 is clear in it, so ClockA
// is the clock that fits.
constexpr uint32_t SetB = 0x01000000;
constexpr uint32_t ClockA = 0x93002400;

// Returns a started chip with run length and pattern set but both delays left to the caller, who
// must write ClockDelay and DataDelay before a run can mean anything. The eye and seed go into the
// configuration because the chip is built from it.
DramChip SetBChip(const DramEye& eye, uint64_t seed = 0) {
  board::GraphicsChipConfig config = Cold(0x41, SetB);
  config.memory.eye = eye;
  config.memory.seed = seed;
  DramChip p(config);
  p.startClass40(ClockA);
  p.mc(mc::TestLength, 0xFFFF);
  p.mc(mc::TestPattern, 0xFF00FF00);
  return p;
}

DramEye FromText(const std::string& text) { return DramEye::FromJson(nlohmann::json::parse(text)); }

TEST(DramModelEye, DefaultEyeIsTheDocumentedOne) {
  DramEye eye = DramEye::FromSeed(0);
  EXPECT_EQ(eye.source, "default");
  EXPECT_EQ(eye.class40DataDelay[0].windows[0].low, 0x4C);
  EXPECT_EQ(eye.class40DataDelay[1].windows[0].high, 0x64);
  EXPECT_EQ(eye.class40ClockDelay.windows[0].low, 0x08);
  EXPECT_EQ(eye.class40ClockDelay.windows[0].high, 0x30);
  EXPECT_EQ(eye.earlyDelay[3].windows[0].low, 24);
  EXPECT_EQ(eye.earlyDelay[3].windows[0].high, 56);
  // One soft value at each edge.
  EXPECT_DOUBLE_EQ(eye.earlyDelay[0].passChance(24), 0.5);
  // The chance climbs in steps of 1 / (soft + 1) from the edge inwards: with one soft value, 24
  // gives 1/2 and 25 gives 2/2. The value just outside, 23, gives 0.
  EXPECT_DOUBLE_EQ(eye.earlyDelay[0].passChance(25), 1.0);
  EXPECT_DOUBLE_EQ(eye.earlyDelay[0].passChance(23), 0.0);
  // The margin is the distance to the nearer edge: 30 - 24 = 6, against 56 - 30 = 26 on the other
  // side.
  EXPECT_EQ(eye.earlyDelay[0].margin(30), 6);
}

TEST(DramModelEye, SeededEyesArePlausibleAndRepeatable) {
  // Seed 0 stands for the default eye, so the seeded ones start at 1.
  for (uint64_t seed = 1; seed <= 200; seed++) {
    DramEye eye = DramEye::FromSeed(seed);
    DramEye again = DramEye::FromSeed(seed);
    EXPECT_EQ(eye.class40ClockDelay.windows[0].low, again.class40ClockDelay.windows[0].low);
    // 0x1C is the clock delay these tests use as a good value, so no seed may put it outside the
    // window or on a soft edge.
    EXPECT_TRUE(eye.class40ClockDelay.solid(0x1C)) << "seed " << seed;
    for (const auto& lane : eye.class40DataDelay) {
      const auto& w = lane.windows[0];
      EXPECT_GE(w.low, 0x40);
      EXPECT_LE(w.high, 0x7F);
      EXPECT_GE(w.high - w.low, 10);
    }
    // The early lanes share a solid stretch of at least ten values inside the scan 0-99.
    int low = 0, high = 99;
    // Intersects the lanes after taking off their soft edges, because one delay has to suit all of
    // them. Lanes of 24 to 56 with one soft value would leave 25 to 55, a difference of 30.
    for (const auto& lane : eye.earlyDelay) {
      low = std::max(low, lane.windows[0].low + lane.windows[0].soft);
      high = std::min(high, lane.windows[0].high - lane.windows[0].soft);
    }
    EXPECT_GE(high - low, 10) << "seed " << seed;
  }
}

TEST(DramModelEye, FileFormatCoversEveryClassAndRefusesMistakes) {
  DramEye eye = FromText(R"({
    "class40": {"data_delay": [{"windows": [["0x48", "0x4C"]], "margins": {"0x48": 3, "73": 5}},
                               {"windows": [[72, 80]], "soft": 2}],
                "clock_delay": {"windows": [[5, 16], [28, 28]]}},
    "early": {"delay": {"windows": [[20, 40]]}},
    "class20": {"phase": {"windows": [[3, 9]]}}
  })");
  // Margin keys may be hex or decimal strings: "0x48" is 72 and "73" is 0x49. The third value,
  // 0x4A, lies two from both 72 and 76.
  EXPECT_EQ(eye.class40DataDelay[0].margin(0x48), 3);
  EXPECT_EQ(eye.class40DataDelay[0].margin(0x49), 5);
  EXPECT_EQ(eye.class40DataDelay[0].margin(0x4A), 2) << "no margin given: distance to the edge";
  // 72 is the first of two soft values, so its chance is 1 / (2 + 1).
  EXPECT_DOUBLE_EQ(eye.class40DataDelay[1].passChance(72), 1.0 / 3);
  // 0x1C is 28, a window of a single value. It can be solid because a window without "soft" has no
  // soft edge, while 0x11 (17) falls in the gap between 16 and 28.
  EXPECT_TRUE(eye.class40ClockDelay.solid(0x1C));
  EXPECT_FALSE(eye.class40ClockDelay.solid(0x11));
  // One object in place of a list applies to every lane, and 40 is the last value inside its
  // window.
  for (const auto& lane : eye.earlyDelay) EXPECT_TRUE(lane.solid(40));
  EXPECT_TRUE(eye.class20.contains("phase"));

  // Refused here are unknown names at different depths, a reversed window, a value of 256, a bad
  // hex digit, an empty window list and a root that is not an object.
  for (const char* bad : {R"({"class41": {}})", R"({"early": {"delay": {"windows": [[40, 20]]}}})",
                          R"({"early": {"delay": {"windows": [[0, 256]]}}})",
                          R"({"early": {"delay": {"windows": [["0x1G", 3]]}}})",
                          R"({"class40": {"data_delay": [{"windows": []}]}})",
                          R"({"early": {"delay": {"window": [[1, 2]]}}})",
                          R"({"class20": {"phases": {}}})", R"([1, 2])"}) {
    EXPECT_THROW(FromText(bad), board::EyeError) << bad;
  }
}

class DramModelEyeFile : public qel::test::TempDirectoryTest {};

TEST_F(DramModelEyeFile, ReadsOverTheSeededEyeAndRefusesBrokenFiles) {
  EXPECT_THROW(DramEye::FromFile("/nonexistent/eye.json"), board::EyeError);
  std::string path = PathOf("eye.json");
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // FromFile opens it. A named stream still open could leave the file empty at that point.
  std::ofstream(path) << "{\"early\": ";
  EXPECT_THROW(DramEye::FromFile(path), board::EyeError);
  std::ofstream(path) << R"({"early": {"delay": {"windows": [[20, 40]]}}})";
  // The second argument supplies whatever the file does not mention, so the early delay comes from
  // the file and the class-40 clock delay from seed 3.
  DramEye fromFile = DramEye::FromFile(path, DramEye::FromSeed(3));
  EXPECT_EQ(fromFile.source, path);
  EXPECT_EQ(fromFile.earlyDelay[2].windows[0].low, 20);
  EXPECT_EQ(fromFile.class40ClockDelay.windows[0].low,
            DramEye::FromSeed(3).class40ClockDelay.windows[0].low) << "the rest from the seed";
}

// A file is the one JSON value and nothing after it, read no further than any eye file could
// be, with no key twice in an object; a value written as a string is digits alone, decimal or after 0x.
TEST_F(DramModelEyeFile, RefusesTrailingTextOverlongFilesAndLooseNumbers) {
  const std::string good = R"({"early": {"delay": {"windows": [[20, 40]]}}})";
  struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"trailing.json", good + " junk"},
      {"two.json", good + good},
      {"huge.json", good + std::string(2 << 20, ' ')},
      {"signed-hex.json", R"({"early": {"delay": {"windows": [["0x+5", 40]]}}})"},
      {"space.json", R"({"early": {"delay": {"windows": [[" 5", 40]]}}})"},
      {"plus.json", R"({"early": {"delay": {"windows": [["+5", 40]]}}})"},
      {"empty.json", R"({"early": {"delay": {"windows": [["", 40]]}}})"},
      {"bare-hex.json", R"({"early": {"delay": {"windows": [["0x", 40]]}}})"},
      {"wide.json", R"({"early": {"delay": {"windows": [["0x100", 40]]}}})"},
      // One of two equal keys would be dropped unseen.
      {"twice.json", R"({"early": {"delay": {"windows": [[20, 40]]}, "delay": {"windows": [[1, 2]]}}})"},
  };
  for (const auto& c : cases) {
    std::ofstream(PathOf(c.name)) << c.text;
    EXPECT_THROW(DramEye::FromFile(PathOf(c.name)), board::EyeError) << c.name;
  }
  EXPECT_THROW(DramEye::FromFile("/dev/zero"), board::EyeError);
  // A JSON number that is no register value is named with what a value must be.
  const struct {
    const char* written;
    const char* named;
  } numbers[] = {{"1.5", "1.5"}, {"-1", "-1"}, {"256", "256"}, {"1e2", "100.0"}, {"null", "null"},
                 {"\"0x+5\"", "\"0x+5\""}};
  for (const auto& n : numbers) {
    std::ofstream(PathOf("number.json")) << R"({"early": {"delay": {"windows": [[)" << n.written << ", 40]]}}}";
    try {
      DramEye::FromFile(PathOf("number.json"));
      ADD_FAILURE() << n.written << " was taken";
    } catch (const board::EyeError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(std::string("eye.early.delay.windows: ") + n.named +
                                                 " is not a value 0-255: a whole number in digits"));
    }
  }
  std::ofstream(PathOf("spaced.json")) << "\n " << R"({"early": {"delay": {"windows": [["0X14", "40"]]}}})" << " \n";
  EXPECT_EQ(DramEye::FromFile(PathOf("spaced.json")).earlyDelay[0].windows[0].low, 20);
}

TEST(DramModelEye, FailingLaneShowsInTheCompareResultAndTheMargin) {
  DramEye eye = FromText(R"({"class40": {
      "data_delay": [{"windows": [[72, 76]], "margins": {"72": 3, "73": 5, "74": 5, "75": 4, "76": 2}},
                     {"windows": [[64, 90]]}],
      "clock_delay": {"windows": [[8, 48]]}}})");
  DramChip p = SetBChip(eye);
  // The upper byte is what the clock window judges: 0x1C is 28, inside 8 to 48. The later 0x3106
  // has 0x31, or 49, one past the end.
  p.mc(mc::ClockDelay, 0x1C06);
  // The low byte is lane 0 and the high byte lane 1, both at 73. ReadMargin uses the same layout,
  // hence 0x0905.
  p.mc(mc::DataDelay, 0x4949);
  EXPECT_EQ(p.run(0xC1) & DramTestEngine::CheckFailed, 0u);
  EXPECT_EQ(p.mc(mc::ReadMargin), 0x0905u) << "lane 0 margin 5, lane 1 at 0x49 nine from 64";
  // Lane 0 outside: its folded bits fail, lane 1 still passes.
  p.mc(mc::DataDelay, 0x4D4D);
  p.run(0x41);
  // Lane 0 carries bytes 0 and 2 of a word, so those are the bytes that show failing bits.
  EXPECT_EQ(p.mc(mc::TestResult), 0x00FF00FFu);
  EXPECT_EQ(p.mc(mc::ReadMargin) & 0xFF, 0u);
  // The clock delay fails both lanes.
  p.mc(mc::DataDelay, 0x4949);
  p.mc(mc::ClockDelay, 0x3106);
  p.run(0x05);
  EXPECT_EQ(p.mc(mc::TestResult), 0xFFFFFFFFu);
  // The interface stopped: no margin.
  p.mc(mc::Interface, 0);
  EXPECT_EQ(p.mc(mc::ReadMargin), 0u);
}

// At a soft edge some runs pass and some fail, harder patterns fail more, and the same seed
// repeats the same outcomes.
TEST(DramModelEye, SoftEdgesPassByChanceRepeatablyPerSeed) {
  DramEye eye = FromText(R"({"class40": {"data_delay": {"windows": [[70, 90]], "soft": 2},
                                         "clock_delay": {"windows": [[8, 48]]}}})");
  auto outcomes = [&](uint64_t seed, uint32_t pattern) {
    DramChip p = SetBChip(eye, seed);
    // Solid in its window, so chance enters through the data delay alone.
    p.mc(mc::ClockDelay, 0x1C06);
    p.mc(mc::DataDelay, 0x4747);  // 71: the second soft value, chance 2/3 for the lane
    p.mc(mc::TestPattern, pattern);
    std::string seen;
    // Keeping the outcomes in order makes the comparisons below cover the sequence and not just
    // the number of passes.
    for (int i = 0; i < 200; i++) seen += (p.run(0xC1) & DramTestEngine::CheckFailed) ? 'F' : 'P';
    return seen;
  };
  std::string easy = outcomes(5, 0xFF00FF00), hard = outcomes(5, 0xAA55AA55);
  EXPECT_EQ(easy, outcomes(5, 0xFF00FF00));
  EXPECT_NE(easy, outcomes(6, 0xFF00FF00));
  auto passes = [](const std::string& s) { return std::count(s.begin(), s.end(), 'P'); };
  EXPECT_GT(passes(easy), 0);
  EXPECT_LT(passes(easy), 200);
  EXPECT_LT(passes(hard), passes(easy));
}

}  // namespace
