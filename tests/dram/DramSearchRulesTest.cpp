// The decision rules of the revision-0x20 calibration, on numbers alone.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramSearchRules.h"

namespace {

struct ScanOutcome {
  std::vector<uint32_t> indices;  // scan indices in the order tried
  std::vector<uint32_t> values;   // what each index puts into the delay word
  bool found;
  uint32_t centre;
};

ScanOutcome RunScan(uint32_t length, const std::function<uint8_t(uint32_t)>& statusAt) {
  DelayPhaseScan scan;
  BeginDelayPhaseScan(&scan, length);
  ScanOutcome outcome{};
  while (DelayPhaseScanGoesOn(&scan)) {
    outcome.indices.push_back(scan.Next);
    outcome.values.push_back(DelayPhaseScanValue(&scan, scan.Next));
    RecordPhaseStatus(&scan, statusAt(scan.Next));
  }
  UINT32 centre = 0;
  outcome.found = DelayPhaseCentre(&scan, &centre);
  outcome.centre = centre;
  return outcome;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> list;
  for (uint32_t i = first; i <= last; i++) list.push_back(i);
  return list;
}

// Passing bytes with more bits than the four that matter, so that no result is exact.
constexpr uint8_t kPass = 0xFF;
constexpr uint8_t kExact = 0x96;
constexpr uint8_t kFail = 0x16;  // bit 7 missing

TEST(DelayPhaseScan, WindowEndsAfterTwoFailuresInARowAndCentresOnItsMiddle) {
  auto outcome = RunScan(88, [](uint32_t i) { return i >= 30 && i <= 41 && i != 35 ? kPass : kFail; });
  EXPECT_EQ(outcome.indices, Range(0, 43));  // 35 alone does not end it; 42 and 43 do
  EXPECT_TRUE(outcome.found);
  EXPECT_EQ(outcome.centre, (30u + 41u) / 2);
}

TEST(DelayPhaseScan, PassAtPhaseZeroSkipsToSixteenAndRunsPastTheLineEnd) {
  const uint32_t n = 40;
  auto outcome = RunScan(n, [](uint32_t i) { return i == 0 || i >= 50 ? kPass : kFail; });
  std::vector<uint32_t> expected = {0};
  for (uint32_t i = 16; i < n + 16; i++) expected.push_back(i);
  EXPECT_EQ(outcome.indices, expected);
  EXPECT_EQ(outcome.values.back(), 15u);  // index 55 is phase 55 - 40
  EXPECT_EQ(outcome.values[1 + (n - 16)], 0u);  // index 40 wraps to phase 0
  // Window 50-55 centres on 52, beyond the line: one subtraction brings it back.
  EXPECT_TRUE(outcome.found);
  EXPECT_EQ(outcome.centre, 52u - n);
}

TEST(DelayPhaseScan, ThirdExactResultEndsTheScanAndIsPhaseA) {
  auto outcome = RunScan(88, [](uint32_t i) {
    if (i == 20 || i == 22 || i == 25) return kExact;
    return i >= 20 && i <= 60 ? kPass : kFail;
  });
  EXPECT_EQ(outcome.indices, Range(0, 25));
  EXPECT_TRUE(outcome.found);
  EXPECT_EQ(outcome.centre, 25u);
}

TEST(DelayPhaseScan, NoPassingPhaseFindsNothing) {
  auto none = RunScan(88, [](uint32_t) { return kFail; });
  EXPECT_EQ(none.indices, Range(0, 87));
  EXPECT_FALSE(none.found);
  // Phase 0 alone is not a window.
  auto zeroOnly = RunScan(30, [](uint32_t i) { return i == 0 ? kPass : kFail; });
  EXPECT_FALSE(zeroOnly.found);
  auto empty = RunScan(0, [](uint32_t) { return kPass; });
  EXPECT_TRUE(empty.indices.empty());
  EXPECT_FALSE(empty.found);
}

struct PhaseBCase {
  uint32_t length;
  uint32_t centre;
  uint32_t mode0;
  uint32_t mode1;
};

// N = 88 puts phase B a quarter (22) past phase A; the centres below give the examples 0 -> 5,
// 2 -> 7, 7 -> 7, 8 -> 16, 15 -> 20 after the wrap, and one where the stepping wraps at N.
TEST(PhaseB, StepsOntoAPhaseEndingIn111OrOutOfItsBlock) {
  const PhaseBCase cases[] = {
      {88, 66, 5, 5},    // 88 wraps to 0, steps 1..5
      {88, 68, 7, 7},   // 2 steps to 7
      {88, 73, 7, 12},   // 7 stays
      {88, 74, 16, 13},  // 8: at least five steps, on to the end of the block
      {88, 81, 20, 20},  // 15: out of the block at once, but five steps all the same
      {88, 0, 23, 27},   // 22 to 23
      {88, 10, 37, 37},  // 32: five steps without reaching 7
      {92, 65, 1, 1},    // 88 with bit 3: 89, 90, 91, wraps to 0, then 1
  };
  for (const PhaseBCase& c : cases) {
    EXPECT_EQ(PhaseBForMode0(c.length, c.centre), c.mode0) << "N " << c.length << " A " << c.centre;
    EXPECT_EQ(PhaseBForMode1(c.length, c.centre), c.mode1) << "N " << c.length << " A " << c.centre;
  }
}

TEST(PhaseOffset, FieldsRunFromSixteenRoundToFifteenAndMeasurementsTakeTheValidHalf) {
  EXPECT_EQ(PhaseOffsetField(0), 16u);
  EXPECT_EQ(PhaseOffsetField(15), 31u);
  EXPECT_EQ(PhaseOffsetField(16), 0u);
  EXPECT_EQ(PhaseOffsetField(31), 15u);
  EXPECT_EQ(PhaseMeasurementValue(0x1234FFFF), 0x1234u);
  EXPECT_EQ(PhaseMeasurementValue(0xFFFF1234), 0x1234u);
  EXPECT_EQ(PhaseMeasurementValue(0xFFFFFFFF), 0xFFFFu);
}

// A map with windows given as (setting, lane, lowest, highest); the pass map marks each window's
// delays and any extra runs.
struct LaneMap {
  LaneMap() { ClearLaneSettingMap(&map); }
  void Window(uint32_t setting, uint32_t lane, uint32_t lowest, uint32_t highest) {
    map.Windows[setting][lane] = DelayWindow{static_cast<UINT8>(lowest), static_cast<UINT8>(highest)};
    Mark(lane, lowest, highest);
  }
  void Mark(uint32_t lane, uint32_t lowest, uint32_t highest) {
    for (uint32_t d = lowest; d <= highest; d++) map.Passed[lane][d] = 1;
  }
  LaneSettingChoice Choose() const { return ChooseLaneSetting(&map); }
  LaneSettingMap map;
};

TEST(LaneChoice, NoWindowEndsAtSettingZeroLaneZero) {
  auto choice = LaneMap().Choose();
  EXPECT_EQ(choice.Setting, 0u);
  EXPECT_EQ(choice.Lane, 0u);
}

// Width 11 first; then width 12 with the same margin (1 on each side).
TEST(LaneChoice, OneWiderWindowReplacesUpToSettingTwentyOnly) {
  LaneMap above;
  above.Window(2, 0, 10, 21);
  above.Window(25, 1, 30, 42);
  EXPECT_EQ(above.Choose().Setting, 2u);

  LaneMap other;
  other.Window(2, 0, 10, 21);
  other.Window(20, 1, 30, 42);
  auto choice = other.Choose();
  EXPECT_EQ(choice.Setting, 20u);
  EXPECT_EQ(choice.Lane, 1u);
}

TEST(LaneChoice, AboveSettingTwentyTwoMoreDelaysOrABetterSmallMarginWin) {
  LaneMap wider;
  wider.Window(2, 0, 10, 21);   // width 11, margin 1
  wider.Window(25, 1, 30, 43);  // width 13: wider by two
  EXPECT_EQ(wider.Choose().Setting, 25u);

  LaneMap margin;
  margin.Window(2, 0, 10, 21);
  margin.Window(26, 0, 40, 50);  // width 10, but the pass map gives it room on both sides
  margin.Mark(0, 36, 54);
  auto choice = margin.Choose();
  EXPECT_EQ(choice.Setting, 26u);
  EXPECT_EQ(choice.Lane, 0u);
}

TEST(LaneChoice, FarNarrowerWindowsAndWorseMarginsAreSkipped) {
  LaneMap m;
  m.Window(0, 0, 5, 30);    // width 25
  m.Window(1, 1, 40, 62);   // width 22: 22 + 2 < 25, skipped even with a margin
  m.Mark(1, 30, 70);
  m.Window(3, 0, 40, 70);   // wider at the same margin; had setting 1 counted, its margin of 9
                          // would have kept it out
  EXPECT_EQ(m.Choose().Setting, 3u);
}

TEST(LaneChoice, MarginCountsThePassMapOutwardsButNeverDelayZero) {
  LaneMap m;
  m.Window(4, 1, 3, 10);
  m.Mark(1, 0, 2);
  m.Mark(1, 11, 14);
  // Left: 3, 2, 1 (delay 0 never counts) = 3; right: 10..14 = 5.
  EXPECT_EQ(LaneWindowMargin(&m.map, 1, &m.map.Windows[4][1]), 3u);
}

struct DeskewCase {
  uint32_t average;
  uint32_t lowest;
  uint32_t lane0Field;
  uint32_t lane1Field;
};

TEST(Deskew, FieldsMoveNineteenThirtySecondsOfTheDistanceWithinThreeBits) {
  const DeskewCase cases[] = {
      {30, 40, 4, 4},  // d = 5: -5 limited to -4 in both lanes
      {30, 30, 0, 7},  // lane 1 sits one step earlier: -1
      {30, 25, 2, 1},  // d = 2
      {40, 20, 3, 3},  // d = 11 limited to +3; lane 1 10 limited too
      {30, 33, 7, 6},  // d = 1: -1 and -2
      {30, 31, 0, 7},  // d = 0 from 19/32
      {30, 37, 4, 4},  // d = 133/32 = 4: -4 in lane 0 (18/32 would give -3)
  };
  for (const DeskewCase& c : cases) {
    EXPECT_EQ(DeskewField(c.average, c.lowest, 3), c.lane0Field) << c.average << "/" << c.lowest;
    EXPECT_EQ(DeskewField(c.average, c.lowest, 11), c.lane1Field) << c.average << "/" << c.lowest;
  }
}

TEST(Deskew, WordsPlaceEachBitsFieldAtThreeTimesItsPlaceInTheLane) {
  UINT8 lowest[DATA_BITS];
  for (auto& l : lowest) l = 30;
  lowest[1] = 40;   // lane 0 bit 1: -4 in bits 3-5
  lowest[15] = 25;  // lane 1 bit 7: +1 in bits 21-23
  UINT32 lane0 = 0, lane1 = 0;
  DeskewWords(lowest, 30, &lane0, &lane1);
  EXPECT_EQ(lane0, 4u << 3);
  EXPECT_EQ(lane1, (0xFFFFFFu & ~(7u << 21)) | (1u << 21));

  DelayWindow narrow{20, 29}, wide{20, 30}, empty{0xFF, 0};
  EXPECT_FALSE(DeskewWindowQualifies(&narrow));
  EXPECT_TRUE(DeskewWindowQualifies(&wide));
  EXPECT_FALSE(DeskewWindowQualifies(&empty));
}

TEST(Centring, WindowsOfTenOrMoreQualifyAndCentreOnTheUpperMidpoint) {
  DelayWindow even{20, 40}, odd{20, 41}, narrow{20, 29}, empty{0xFF, 0};
  EXPECT_EQ(CentredDelay(&even), 30u);
  EXPECT_EQ(CentredDelay(&odd), 31u);
  EXPECT_TRUE(CentringWindowQualifies(&even));
  EXPECT_FALSE(CentringWindowQualifies(&narrow));
  EXPECT_FALSE(CentringWindowQualifies(&empty));
}

// The one width rule of every calibration: not empty, highest at least Width above lowest. A
// window whose lowest lies above its highest is empty whatever the highest is.
TEST(DelayWindowRule, AtLeastWidthMeansNotEmptyAndThatFarApart) {
  struct Case {
    DelayWindow window;
    UINT32 width;
    bool atLeast;
  } cases[] = {{{20, 30}, 10, true}, {{20, 29}, 10, false}, {{0, 10}, 10, true},
               {{0, 0}, 0, true},    {{0xFF, 0}, 0, false},  {{30, 20}, 0, false},
               {{0, 0xFF}, 255, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(DelayWindowAtLeast(&c.window, c.width) != FALSE, c.atLeast)
        << unsigned(c.window.Lowest) << "-" << unsigned(c.window.Highest) << " width " << c.width;
  }
}

struct GroupCase {
  DelayGroupResult group0;
  DelayGroupResult group1;
  bool groupOne;
};

TEST(DelayGroup, GroupOneMustPassAtZeroAndThenHaveMoreOrFaceAGroupZeroThatDoesNot) {
  const GroupCase cases[] = {
      {{0, 9}, {0, 10}, true},    // both pass at 0: more passes win
      {{0, 9}, {0, 9}, false},    // equal counts keep group 0
      {{3, 12}, {0, 2}, true},    // only group 1 passes at 0: whatever the counts
      {{0xFF, 0}, {0, 1}, true},  // group 0 never passes
      {{0, 5}, {1, 15}, false},   // group 1 fails at sub-setting 0
      {{0xFF, 0}, {0xFF, 0}, false},
  };
  for (const GroupCase& c : cases) {
    EXPECT_EQ(DelayGroupOneWins(c.group0, c.group1), c.groupOne)
        << c.group0.FirstPassing << "/" << c.group0.PassCount << " against "
        << c.group1.FirstPassing << "/" << c.group1.PassCount;
  }
}

}  // namespace
