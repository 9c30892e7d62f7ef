// Eye families (dram.shape.*) laid over the seeded eyes, and the margin of a value to its eye's
// edges, which a campaign reports for every chosen setting.
#include <gtest/gtest.h>

#include "board/BoardSettings.h"
#include "board/dram/Class20Eye.h"
#include "board/dram/DramEye.h"
#include "board/dram/EyeFamilies.h"
#include "board/dram/EyeMargins.h"

namespace {

using board::Class20Eye;
using board::DramEye;
using board::EyeShape;
using board::SettingEye;

// The values of 0-255 at which `eye` passes at all, and those where it passes surely.
std::vector<int> Passing(const SettingEye& eye, bool surely = false) {
  std::vector<int> values;
  for (int v = 0; v < 256; v++) {
    if (surely ? eye.solid(v) : eye.passChance(v) > 0) values.push_back(v);
  }
  return values;
}

int SpanOf(const std::vector<int>& values) { return values.empty() ? 0 : values.back() - values.front() + 1; }

EyeShape Shape(std::optional<int> width, std::optional<int> spread, std::optional<int> soft, std::optional<int> split) {
  EyeShape s;
  s.width = width;
  s.spread = spread;
  s.soft = soft;
  s.split = split;
  return s;
}

TEST(EyeFamilies, WidthSoftAndSplitReshapeEveryDataDelayWindow) {
  struct Case {
    const char* name;
    EyeShape shape;
    int passing, span, solid;  // values passing at all, from lowest to highest, passing surely
  };
  const Case cases[] = {
      {"width", Shape(9, {}, 0, {}), 9, 9, 9},
      {"width 1", Shape(1, {}, 0, {}), 1, 1, 1},
      {"soft edges", Shape(12, {}, 3, {}), 12, 12, 6},
      {"split", Shape(12, {}, 0, 2), 10, 12, 10},
      {"split with soft edges", Shape(15, {}, 1, 3), 12, 15, 8},
  };
  for (const Case& c : cases) {
    for (uint64_t seed : {0ull, 5ull, 77ull}) {
      DramEye eye = DramEye::FromSeed(seed);
      int centre = (eye.class40DataDelay[1].windows[0].low + eye.class40DataDelay[1].windows[0].high) / 2;
      board::ApplyEyeShape(c.shape, eye, seed);
      for (const SettingEye* lane : {&eye.class40DataDelay[0], &eye.class40DataDelay[1], &eye.earlyDelay[2]}) {
        std::vector<int> passing = Passing(*lane);
        EXPECT_EQ(static_cast<int>(passing.size()), c.passing) << c.name << " seed " << seed;
        EXPECT_EQ(SpanOf(passing), c.span) << c.name;
        EXPECT_EQ(static_cast<int>(Passing(*lane, true).size()), c.solid) << c.name << " seed " << seed;
      }
      // Around the drawn centre, and the split fails at the centre itself.
      std::vector<int> lane1 = Passing(eye.class40DataDelay[1]);
      EXPECT_LE(lane1.front(), centre) << c.name;
      EXPECT_GE(lane1.back(), centre) << c.name;
      if (c.shape.split) EXPECT_EQ(eye.class40DataDelay[1].passChance(centre), 0.0) << c.name;
      // The clock delay is no data-delay window.
      EXPECT_EQ(eye.class40ClockDelay.windows.size(), 1u);
    }
  }
}

TEST(EyeFamilies, SpreadMovesLanesAndSkewsWithinItsBoundsAndRepeats) {
  EyeShape spread = Shape({}, 6, {}, {});
  bool moved = false;
  for (uint64_t seed = 1; seed <= 20; seed++) {
    DramEye drawn = DramEye::FromSeed(seed), shaped = drawn;
    board::ApplyEyeShape(spread, shaped, seed);
    for (int lane = 0; lane < 4; lane++) {
      int shift = shaped.earlyDelay[lane].windows[0].low - drawn.earlyDelay[lane].windows[0].low;
      EXPECT_LE(std::abs(shift), 6);
      moved = moved || shift != 0;
    }
    Class20Eye eye = Class20Eye::FromSeed(seed), again = eye;
    board::ApplyEyeShape(spread, eye, seed);
    board::ApplyEyeShape(spread, again, seed);
    EXPECT_EQ(eye.bitSkew, again.bitSkew);
    for (int skew : eye.bitSkew) EXPECT_LE(std::abs(skew), 6);
  }
  EXPECT_TRUE(moved);
}

TEST(EyeFamilies, Class20LaneWindowsFollowWidthAndOddSettings) {
  Class20Eye drawn = Class20Eye::FromSeed(9);
  int widest = 0;
  for (const auto& pair : drawn.laneDelay) {
    for (const SettingEye& lane : pair.lane) {
      if (!lane.windows.empty()) widest = std::max(widest, lane.windows[0].high - lane.windows[0].low + 1);
    }
  }
  EyeShape narrow = Shape(10, {}, {}, {});
  Class20Eye eye = drawn;
  board::ApplyEyeShape(narrow, eye, 9);
  auto widthOf = [](const SettingEye& e) { return e.windows[0].high - e.windows[0].low + 1; };
  int kept = 0;
  for (size_t i = 0; i < eye.laneDelay.size(); i++) {
    const auto& before = drawn.laneDelay[i].lane;
    const auto& after = eye.laneDelay[i].lane;
    if (before[0].windows.empty()) {
      EXPECT_TRUE(after[0].windows.empty() && after[1].windows.empty());
      continue;
    }
    // As much narrower than the best pair's as it was; a pair where either lane would have
    // nothing left has no window on either.
    int want[2] = {10 - (widest - widthOf(before[0])), 10 - (widest - widthOf(before[1]))};
    bool stays = want[0] >= 1 && want[1] >= 1;
    for (int x = 0; x < 2; x++) EXPECT_EQ(SpanOf(Passing(after[x])), stays ? want[x] : 0) << "pair " << i;
    kept += stays;
  }
  EXPECT_GT(kept, 0);
  EyeShape odd;
  odd.oddSettingsOnly = true;
  Class20Eye oddEye = drawn;
  board::ApplyEyeShape(odd, oddEye, 9);
  for (int l = 0; l < 2; l++) {
    for (int s = 0; s < Class20Eye::LaneSettings; s++) {
      bool had = !drawn.lanes(s, l).lane[0].windows.empty();
      EXPECT_EQ(!oddEye.lanes(s, l).lane[0].windows.empty(), had && s % 2 == 1) << "setting " << s;
    }
  }
}

TEST(EyeFamilies, SettingsOutsideTheirRangeAreRefused) {
  const std::pair<const char*, const char*> refused[] = {
      {"dram.shape.width", "0"}, {"dram.shape.width", "77"}, {"dram.shape.spread", "17"},
      {"dram.shape.soft", "17"}, {"dram.shape.split", "0"},
  };
  for (const auto& [key, value] : refused) {
    board::BoardSettings s;
    s.set(key, value);
    EXPECT_THROW(board::EyeShapeOf(s), board::SettingsError) << key << "=" << value;
  }
  board::BoardSettings s;
  s.set("dram.shape.width", "76");
  s.set("dram.shape.odd", "1");
  EyeShape shape = board::EyeShapeOf(s);
  EXPECT_EQ(shape.describe(), "width 76, odd settings only");
}

TEST(EyeMargins, DistanceToTheNearerEdgeNegativeOutsideAndNoEdgeAtTheRangeEnd) {
  SettingEye eye;
  eye.windows = {{10, 20, 1}, {40, 44, 0}};
  struct Case {
    int value, lowest, highest;
    std::optional<int> margin;
  };
  const Case cases[] = {
      {15, 0, 255, 5},  {10, 0, 255, 0},  {11, 0, 255, 1},   {20, 0, 255, 0}, {9, 0, 255, -1},
      {30, 0, 255, -10}, {42, 0, 255, 2}, {46, 0, 255, -2},
      // A window from the lowest value on: only its upper edge counts.
      {12, 10, 255, 8}, {44, 0, 44, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(board::EdgeMargin(eye, c.value, c.lowest, c.highest), c.margin) << c.value;
  }
  EXPECT_EQ(board::EdgeMargin(SettingEye{}, 5, 0, 255), std::nullopt);
}

}  // namespace
