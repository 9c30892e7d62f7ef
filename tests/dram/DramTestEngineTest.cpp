// The test engine's runs, composite tests and pattern sweeps against a scripted engine: exact
// register order where the run's protocol is the contract, results otherwise.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramTestEngine.h"
#include "dram/ChipWindowStub.h"

namespace dramtest {
namespace {

constexpr uint32_t kControl = Mc(MC_TEST_CONTROL);

// The sweeps' pattern words, written again here from the chip's documentation rather than taken
// from the module's tables.
const std::vector<uint32_t> kTestPatterns = {0xFF00FF00, 0xCC33CC33, 0xAA55AA55, 0x88778877,
                                             0x92CC4D6E, 0x543D3CDE, 0xF1E843C7, 0x7C61D253};
const std::vector<uint32_t> kEarlyTestPatterns = {0xFF00FF00, 0xCC33CC33, 0xAA55AA55, 0xFFFE0001,
                                                  0x683501FE, 0x0F1929B0, 0x2D0B4346, 0x60767F02};

class TestEngine : public DramStubTest {};

TEST_F(TestEngine, CheckRunThatPassesClearsTheControlAfterItsDoneBit) {
  chip_.engine = [](uint32_t) { return EngineVerdict{}; };
  size_t mark = Mark();
  EXPECT_EQ(RunEngineCheck(&session_, 0xC1, 0), 1u);
  EXPECT_EQ(Since(mark), (std::vector<ChipAccess>{W(kControl, 0), W(kControl, 0xC1),
                                                  R(kControl, 0xC1 | 0x1000), W(kControl, 0)}));
}

// Failure wins over a done bit shown in the same read, and leaves the control word standing.
TEST_F(TestEngine, CheckRunThatFailsLeavesItsControlWord) {
  chip_.engine = [](uint32_t) { return EngineVerdict{true, false, 0}; };
  size_t mark = Mark();
  EXPECT_EQ(RunEngineCheck(&session_, 0x85, 3), 0u);
  EXPECT_EQ(Since(mark), (std::vector<ChipAccess>{W(kControl, 0), W(kControl, 0x85 | 0x18),
                                                  R(kControl, 0x85 | 0x18 | 0x3000)}));
}

// A run whose status never comes ends after exactly 5,000,000 status reads with a cleared control
// register: a failed run, not a give-up of the phase.
TEST_F(TestEngine, RunWithoutStatusEndsAtThePollLimit) {
  chip_.engine = [](uint32_t) { return EngineVerdict{false, false, 0}; };
  std::vector<uint32_t> controlWrites;
  chip_.onWrite = [&](uint32_t a, uint32_t v) {
    if (a == kControl) controlWrites.push_back(v);
  };
  board_->trace().setRecording(false);  // counts only: five million reads
  uint64_t reads = board_->trace().count(board::TraceOp::MemRead);
  EXPECT_EQ(RunEngineCheck(&session_, 0xC1, 0), 0u);
  EXPECT_EQ(board_->trace().count(board::TraceOp::MemRead) - reads, 5'000'000u);
  EXPECT_EQ(controlWrites, (std::vector<uint32_t>{0, 0xC1, 0}));
  EXPECT_EQ(session_.GaveUp, nullptr);
  controlWrites.clear();
  EXPECT_EQ(RunEngineCompare(&session_, 0x41, 0), ENGINE_RUN_TIMED_OUT);
  EXPECT_EQ(controlWrites, (std::vector<uint32_t>{0, 0x41, 0}));
}

TEST_F(TestEngine, CompareRunFoldsTheUpperHalfOntoTheLower) {
  chip_.engine = [](uint32_t) { return EngineVerdict{true, true, 0x00FF0000}; };
  size_t mark = Mark();
  EXPECT_EQ(RunEngineCompare(&session_, 0x41, 2), 0x00FFu);
  EXPECT_EQ(Since(mark), (std::vector<ChipAccess>{W(kControl, 0), W(kControl, 0x41 | 0x10),
                                                  R(kControl, 0x51 | 0x1000),
                                                  R(Mc(MC_TEST_RESULT), 0x00FF0000), W(kControl, 0)}));
  // Lane 0 failed, lane 1 passed.
  EXPECT_EQ(LaneTest(&session_), 2u);
}

TEST_F(TestEngine, TwoStepRunReportsTheSecondStepsFailureBit) {
  for (bool passes : {true, false}) {
    chip_.engine = [passes](uint32_t) { return EngineVerdict{true, passes, 0}; };
    size_t mark = Mark();
    EXPECT_EQ(RunEngineTwoStep(&session_, 5), passes ? 0u : 1u);
    uint32_t bits = 0x40 | (passes ? 0 : 0x80);
    EXPECT_EQ(Since(mark), (std::vector<ChipAccess>{W(kControl, 0), W(kControl, 0x29), R(kControl, 0x29 | bits),
                                                    W(kControl, 0), W(kControl, 0x2B), R(kControl, 0x2B | bits),
                                                    R(kControl, 0x2B | bits), W(kControl, 0)}));
  }
}

struct LaneCase {
  const char* name;
  std::vector<uint32_t> failing;  // MC 0x78 of the runs in order: 0x05 mode 0, then 0x41 modes 0-7
  uint32_t result;
  size_t runs;
};

// Failing bits accumulate: a lane that any run failed has failed; both lanes failed ends the test.
TEST_F(TestEngine, LaneTestAccumulatesFailingLanesOverItsNineRuns) {
  const LaneCase cases[] = {
      {"all pass", {}, 3, 9},
      {"lane 0 fails in the first run", {0x00000001}, 2, 9},
      {"lane 1 fails in an upper half", {0, 0, 0, 0x01000000}, 1, 9},
      {"lane 0 first, lane 1 later", {0x00000080, 0, 0, 0x00000100}, 0, 4},
      {"both in the first run", {0x00010100}, 0, 1},
  };
  for (const LaneCase& c : cases) {
    size_t run = 0;
    chip_.engine = [&](uint32_t) {
      uint32_t bits = run < c.failing.size() ? c.failing[run] : 0;
      run++;
      return EngineVerdict{true, true, bits};
    };
    size_t mark = Mark();
    EXPECT_EQ(LaneTest(&session_), c.result) << c.name;
    auto writes = WritesOf(Since(mark));
    std::vector<uint32_t> controls;
    for (const auto& w : writes)
      if (w.address == kControl && w.value != 0) controls.push_back(w.value);
    EXPECT_EQ(controls.size(), c.runs) << c.name;
    EXPECT_EQ(controls.front(), 0x05u) << c.name;
    for (size_t i = 1; i < controls.size(); i++) EXPECT_EQ(controls[i], 0x41u | ((i - 1) << 3)) << c.name;
  }
}

TEST_F(TestEngine, RunsWithoutStatusFailLaneAndBitTests) {
  board_->trace().setRecording(false);
  chip_.engine = [](uint32_t) { return EngineVerdict{false, false, 0}; };
  EXPECT_EQ(LaneTest(&session_), 0u);
  EXPECT_EQ(chip_.engineRuns, 1u);
  chip_.engineRuns = 0;
  // BitTest: all ones is not the all-failing mask, so the second run still goes ahead.
  EXPECT_EQ(BitTest(&session_), 0u);
  EXPECT_EQ(chip_.engineRuns, 2u);
}

TEST_F(TestEngine, BitTestReturnsTheBitsNoRunFailed) {
  size_t run = 0;
  chip_.engine = [&](uint32_t) { return EngineVerdict{true, true, run++ == 0 ? 0x00030000u : 0x00000100u}; };
  EXPECT_EQ(BitTest(&session_), 0xFEFCu);
  run = 0;
  chip_.engine = [&](uint32_t) { return EngineVerdict{true, true, run++ == 0 ? 0xFFFF0000u : 0u}; };
  EXPECT_EQ(BitTest(&session_), 0u);
  EXPECT_EQ(run, 1u);  // every bit failed in the first run: no second run
}

TEST_F(TestEngine, QuickTestSkipsItsSecondRunAfterAFailure) {
  std::vector<uint32_t> controls;
  chip_.engine = [&](uint32_t control) {
    controls.push_back(control);
    return EngineVerdict{true, false, 0};
  };
  EXPECT_EQ(QuickTest(&session_), 0u);
  EXPECT_EQ(controls, (std::vector<uint32_t>{0xC1}));
  controls.clear();
  chip_.engine = [&](uint32_t control) {
    controls.push_back(control);
    return EngineVerdict{true, true, 0};
  };
  EXPECT_EQ(QuickTest(&session_), 1u);
  EXPECT_EQ(controls, (std::vector<uint32_t>{0xC1, 0x85}));
}

TEST_F(TestEngine, TwoStepTestStopsAtTheFirstModeThatFailsOrTimesOut) {
  for (bool timesOut : {false, true}) {
    std::vector<uint32_t> controls;
    chip_.engine = [&](uint32_t control) {
      controls.push_back(control);
      bool bad = (control >> 3) == 3;
      return EngineVerdict{!(bad && timesOut), !bad, 0};
    };
    board_->trace().setRecording(!timesOut);
    EXPECT_EQ(TwoStepTest(&session_), 0u);
    std::vector<uint32_t> expected;
    for (uint32_t m = 0; m <= 3; m++) {
      expected.push_back((m << 3) | 1);
      if (m < 3 || !timesOut) expected.push_back((m << 3) | 3);
    }
    EXPECT_EQ(controls, expected) << "times out " << timesOut;
  }
}

// The patterns a sweep wrote to MC 0x7C, in order.
std::vector<uint32_t> PatternsWritten(const std::vector<ChipAccess>& accesses) {
  std::vector<uint32_t> list;
  for (const auto& a : To(WritesOf(accesses), Mc(MC_TEST_PATTERN))) list.push_back(a.value);
  return list;
}

TEST_F(TestEngine, LaneSweepEndsWhenTheLanesThatPassedPatternByPatternRunOut) {
  // Pattern 3 passes only lane 0 (lane 1 fails), pattern 5 only lane 1.
  chip_.engine = [&](uint32_t) {
    uint32_t pattern = chip_.value(Mc(MC_TEST_PATTERN));
    uint32_t bits = pattern == kTestPatterns[2] ? 0x0100u : pattern == kTestPatterns[4] ? 0x0001u : 0u;
    return EngineVerdict{true, true, bits};
  };
  size_t mark = Mark();
  EXPECT_EQ(LanePatternSweep(&session_), 0u);
  EXPECT_EQ(PatternsWritten(Since(mark)), std::vector<uint32_t>(kTestPatterns.begin(), kTestPatterns.begin() + 5));
}

TEST_F(TestEngine, MaskSweepsCountTheFirstAttemptWithAResult) {
  // Each pattern's first attempt fails every bit, the second passes all but bit 3 (pattern 1) or
  // bit 9 (others); a lane sweep then sees lane 0 failed on pattern 1 and lane 1 on the others.
  for (bool lanes : {true, false}) {
    uint32_t attempt = 0;
    uint32_t lastPattern = 0;
    chip_.engine = [&](uint32_t control) {
      uint32_t pattern = chip_.value(Mc(MC_TEST_PATTERN));
      if (pattern != lastPattern) attempt = 0, lastPattern = pattern;
      bool firstRunOfTest = lanes ? control == 0x05 : control == 0x41;
      if (firstRunOfTest) attempt++;
      uint32_t bits = attempt == 1 ? 0xFFFFFFFFu : (pattern == kTestPatterns[0] ? 0x8u : 0x200u);
      return EngineVerdict{true, true, bits};
    };
    if (lanes) {
      EXPECT_EQ(LanePatternSweep(&session_), 0u);  // lane 1 after pattern 1, then lane 0: none left
    } else {
      EXPECT_EQ(BitPatternSweep(&session_), 0xFFFFu & ~0x8u & ~0x200u);
    }
  }
}

TEST_F(TestEngine, QuickSweepStopsAtAPatternThatFailsBothAttempts) {
  chip_.engine = [&](uint32_t) {
    return EngineVerdict{true, chip_.value(Mc(MC_TEST_PATTERN)) != kTestPatterns[3], 0};
  };
  size_t mark = Mark();
  EXPECT_EQ(QuickPatternSweep(&session_), 0u);
  auto accesses = Since(mark);
  EXPECT_EQ(PatternsWritten(accesses), std::vector<uint32_t>(kTestPatterns.begin(), kTestPatterns.begin() + 4));
  // Three passing patterns of two runs each, then two failed first runs.
  EXPECT_EQ(chip_.engineRuns, 3u * 2 + 2);
}

TEST_F(TestEngine, EarlySweepTriesEachPatternUpToFiveTimes) {
  uint32_t runsOfLast = 0;
  chip_.engine = [&](uint32_t control) {
    uint32_t pattern = chip_.value(Mc(MC_TEST_PATTERN));
    if (pattern == kEarlyTestPatterns[7] && (control & 7) == 1 && (control >> 3) == 0) runsOfLast++;
    // The last pattern passes only at its fifth attempt.
    bool passes = pattern != kEarlyTestPatterns[7] || runsOfLast >= 5;
    return EngineVerdict{true, passes, 0};
  };
  size_t mark = Mark();
  EXPECT_EQ(EarlyPatternSweep(&session_), 1u);
  EXPECT_EQ(PatternsWritten(Since(mark)), kEarlyTestPatterns);
  EXPECT_EQ(runsOfLast, 5u);
}

// A sweep that passes writes every word of its table, in the table's order.
TEST_F(TestEngine, PassingSweepsWriteTheirEightPatternWordsInOrder) {
  const struct {
    const char* name;
    uint32_t (*sweep)(DramSession*);
    uint32_t result;
    const std::vector<uint32_t>& words;
  } cases[] = {{"lane", LanePatternSweep, 3, kTestPatterns},
               {"bit", BitPatternSweep, 0xFFFF, kTestPatterns},
               {"quick", QuickPatternSweep, 1, kTestPatterns},
               {"early", EarlyPatternSweep, 1, kEarlyTestPatterns}};
  chip_.engine = [](uint32_t) { return EngineVerdict{}; };
  for (const auto& c : cases) {
    size_t mark = Mark();
    EXPECT_EQ(c.sweep(&session_), c.result) << c.name;
    EXPECT_EQ(PatternsWritten(Since(mark)), c.words) << c.name;
  }
}

// Once the phase has given up, a run touches only its start and its clear: no status is read.
TEST_F(TestEngine, RunsAfterAGiveUpFailAtOnce) {
  session_.GaveUp = "test";
  chip_.engine = [](uint32_t) { return EngineVerdict{}; };
  size_t mark = Mark();
  EXPECT_EQ(RunEngineCheck(&session_, 0xC1, 0), 0u);
  EXPECT_EQ(Since(mark), (std::vector<ChipAccess>{W(kControl, 0), W(kControl, 0xC1), W(kControl, 0)}));
  EXPECT_EQ(QuickPatternSweep(&session_), 0u);
}

}  // namespace
}  // namespace dramtest
