// Calibration sweeps read back from engine runs: where one sweep ends and the next begins.
#include <gtest/gtest.h>

#include "board/dram/CalibrationSweeps.h"

namespace {

using board::EngineRun;
using board::EngineRunKind;

// A run passes by having no failing bits. A failed run gets margin -1 whatever the caller gives,
// so a margin only counts together with `passed`.
EngineRun At(uint32_t a, uint32_t b, bool passed, int margin = -1,
             EngineRunKind kind = EngineRunKind::Check) {
  EngineRun run;
  run.settings[0] = a;
  run.settings[1] = b;
  run.failingBits = passed ? 0 : 0xFF;
  run.margin = static_cast<int16_t>(passed ? margin : -1);
  run.kind = kind;
  return run;
}

// The nine runs split into sweeps of four, three and two.
TEST(DramModelSweeps, OneSettingMovingIsOneSweepAnythingElseStartsTheNext) {
  std::vector<EngineRun> runs = {
      At(0x4040, 0x1C, false), At(0x4141, 0x1C, true, 3), At(0x4141, 0x1C, true, 4),
      At(0x4242, 0x1C, false),
      // Both move: the second sweep begins, over the other setting.
      At(0x4141, 0x00, false), At(0x4141, 0x01, true, 9), At(0x4141, 0x02, true),
      // A value tried again: a rescan, a new sweep.
      At(0x4141, 0x01, true), At(0x4141, 0x02, false)};
  board::SettingValues finals{0x4141, 0x01};
  auto sweeps = board::DeriveSweeps(runs, {"MC 0x2CC", "MC 0x2C0 bits 8-15"}, finals, 0);
  ASSERT_EQ(sweeps.size(), 3u);
  EXPECT_EQ(sweeps[0].name, "MC 0x2CC");
  // Four runs make three candidates: 0x4141 ran twice in a row, which adds to its candidate, while
  // coming back to a value after leaving it starts a new sweep.
  ASSERT_EQ(sweeps[0].candidates.size(), 3u);
  EXPECT_EQ(sweeps[0].candidates[1].value, 0x4141u);
  EXPECT_EQ(sweeps[0].candidates[1].runs, 2u);
  EXPECT_EQ(sweeps[0].candidates[1].passes, 2u);
  // The two runs had margins 3 and 4; the merged candidate reports 4.
  EXPECT_EQ(sweeps[0].candidates[1].margin, 4);
  EXPECT_EQ(sweeps[0].finalValue, 0x4141u);
  EXPECT_EQ(sweeps[1].name, "MC 0x2C0 bits 8-15");
  EXPECT_EQ(sweeps[1].candidates.size(), 3u);
  EXPECT_EQ(sweeps[1].candidates[1].margin, -1) << "the margin belongs to the other setting";
  EXPECT_EQ(sweeps[1].finalValue, 0x01u);
  // Settings count from 0, so the rescan is again over the second one.
  EXPECT_EQ(sweeps[2].setting, 1u);
  // A value made of one repeated byte is labelled by that byte; 0x1C06 has differing bytes and
  // stays whole.
  EXPECT_EQ(board::CandidateLabel(0x4949), 0x49u);
  EXPECT_EQ(board::CandidateLabel(0x1C1C1C1C), 0x1Cu);
  EXPECT_EQ(board::CandidateLabel(0x1C06), 0x1C06u);
}

TEST(DramModelSweeps, FirstStepsAreLeftOutAndNothingCalibratedGivesNoSweep) {
  std::vector<EngineRun> runs = {At(5, 0, true, -1, EngineRunKind::FirstStep), At(5, 0, false, -1, EngineRunKind::SecondStep),
                                 At(6, 0, true, -1, EngineRunKind::FirstStep), At(6, 0, true, -1, EngineRunKind::SecondStep)};
  auto sweeps = board::DeriveSweeps(runs, {"MC 0x68"}, board::SettingValues{6});
  ASSERT_EQ(sweeps.size(), 1u);
  // Value 5 ran twice, but its passing first step is skipped, leaving one run and no pass.
  EXPECT_EQ(sweeps[0].candidates[0].runs, 1u);
  EXPECT_EQ(sweeps[0].candidates[0].passes, 0u);
  EXPECT_EQ(sweeps[0].candidates[1].passes, 1u);
  // Without setting names the result is empty, even though the runs are there.
  EXPECT_TRUE(board::DeriveSweeps(runs, {}, board::SettingValues{}).empty());
}

}  // namespace
