// SearchDelayPhase and SearchPhaseOffset on the stub: the scan's accesses, the delay-line reset,
// the offset fields and their scores, and the bounded give-ups.
#include <gtest/gtest.h>

#include <algorithm>

#include "dram/Class20Fixture.h"

namespace dramtest {
namespace {

class DelayPhaseSearch : public Class20Test {};

std::vector<ChipAccess> PhaseTry(uint32_t phase, uint8_t status) {
  return {W(Mc(0x18), 0x8130), W(Mc(0x68), phase), R(Mc(0x00), 1), W(Mc(0x18), 0x130),
          R(Mc(0x00), 1),      R(Mc(0x00), 1),     R(Mc(0x1C), uint32_t{status} << 16)};
}

// N = 24, phases 5-8 pass: the scan ends after two failures (9, 10); phase A = 6, phase B =
// 6 + 6 = 12, which has bit 3 set and so moves on five steps and out of its block, to 17.
TEST_F(DelayPhaseSearch, ScanWritesEachPhaseBetweenPulsesAndEndsWithBothPhases) {
  DelayLine(24);
  PhaseStatus([](uint32_t phase) { return phase >= 5 && phase <= 8 ? 0xFF : 0x16; });
  SearchDelayPhase(&set_, 0);
  std::vector<ChipAccess> expected = {R(Mc(0x64), 0x34C18)};
  for (uint32_t i = 0; i <= 10; i++) {
    auto t = PhaseTry(i, i >= 5 && i <= 8 ? 0xFF : 0x16);
    expected.insert(expected.end(), t.begin(), t.end());
  }
  std::vector<ChipAccess> end = {W(Mc(0x68), 0x1106), R(Mc(0x00), 1), W(Mc(0x18), 0x8130),
                                 W(Mc(0x18), 0x130)};
  expected.insert(expected.end(), end.begin(), end.end());
  EXPECT_EQ(Log(), expected);
}

std::vector<uint32_t> PhasesWritten(const std::vector<ChipAccess>& log) {
  std::vector<uint32_t> phases;
  for (size_t i = 0; i + 1 < log.size(); i++) {
    if (log[i] == W(Mc(0x18), 0x8130) && IsWriteOf(log[i + 1], Mc(0x68))) {
      phases.push_back(log[i + 1].value);
    }
  }
  return phases;
}

// Phase 0 passing: 1-15 are skipped and the scan runs to N + 15, writing i - N past N; the window
// 50-55 of scan indices is phases 10-15 and centres on 12.
TEST_F(DelayPhaseSearch, PassAtPhaseZeroScansPastTheLineEndWithWrappedPhases) {
  DelayLine(40);
  uint32_t index = 0;
  PhaseStatus([&index](uint32_t) {
    uint32_t i = index++;
    return i == 0 || i >= 35 ? 0xFF : 0x00;  // the 35th try is scan index 50
  });
  SearchDelayPhase(&set_, 0);
  std::vector<uint32_t> expected = {0};
  for (uint32_t i = 16; i < 56; i++) expected.push_back(i < 40 ? i : i - 40);
  auto phases = PhasesWritten(Log());
  EXPECT_EQ(phases, expected);
  // Phase B: 10 + 12 = 22 -> 23.
  EXPECT_EQ(Mc68(), 0x170Cu);
}

// No passing phase: the enable pair is cleared and set again around a zeroed delay word, with
// its waits, and the same N is scanned again.
TEST_F(DelayPhaseSearch, LineWithoutAPassingPhaseIsResetAndScannedAgain) {
  chip_.stored[Mc(0x64)] = 0xF4C58;
  bool locked = false;
  OnWrite(Mc(0x64), [&locked](uint32_t v) { if ((v & 0xC0000) != 0) locked = true; });
  PhaseStatus([&locked](uint32_t phase) { return locked && phase >= 30 && phase <= 40 ? 0xFF : 0x00; });
  size_t mark = board_->trace().size();
  SearchDelayPhase(&set_, 1);
  auto log = WithWaits(mark);
  auto reset = std::find(log.begin(), log.end(), R(Mc(0x64), 0xF4C58));
  ASSERT_NE(reset, log.end());
  reset = std::find(reset + 1, log.end(), R(Mc(0x64), 0xF4C58));  // the first read is N's
  ASSERT_NE(reset, log.end());
  // The first scan tried all 88 phases.
  EXPECT_EQ(reset - log.begin(), 1 + 88 * 7);
  EXPECT_EQ(std::vector<ChipAccess>(reset, reset + 5),
            (std::vector<ChipAccess>{R(Mc(0x64), 0xF4C58), W(Mc(0x64), 0x34C58), W(Mc(0x68), 0),
                                     Wait(10), W(Mc(0x64), 0xF4C58)}));
  // The second wait, with the rescan bound's timer reading just after it, then the second scan.
  EXPECT_EQ(reset[5].address, kWait);
  EXPECT_GE(reset[5].value, 10u);
  // Mode 1: phase A 35, phase B 88/4 + 5 + 35 = 62.
  EXPECT_EQ(Mc68(), (62u << 8) | 35u);
  EXPECT_EQ(reset[6], W(Mc(0x18), 0x8130));
  EXPECT_EQ(set_.Session.GaveUp, nullptr);
}

// A line that never passes gives the phase up after the rescan bound (100 ms of board time); the
// search still ends with its writes, phase A at 0.
TEST_F(DelayPhaseSearch, LineThatNeverPassesGivesUpWithinItsBound) {
  DelayLine(88);
  PhaseStatus([](uint32_t) { return 0x00; });
  board_->trace().setRecording(false);
  uint64_t start = BoardMicroseconds();
  SearchDelayPhase(&set_, 0);
  uint64_t spent = BoardMicroseconds() - start;
  EXPECT_GE(spent, 100'000u);
  EXPECT_LT(spent, 110'000u);
  EXPECT_STREQ(set_.Session.GaveUp, "delay-line rescan");
  EXPECT_EQ(Mc68(), 23u << 8);  // 88/4 = 22, stepped to 23
  EXPECT_EQ(Mc18(), 0x130u);
}

class PhaseOffsetSearch : public Class20Test {
 protected:
  // Phases pass from field + 10 to field + 20, so each field's delay word differs; MC 0x8C reads
  // measure(field, k); MC 0x80 shows bit 31 at once unless told otherwise. MC 0x00 reads 1, the
  // key acknowledged.
  void Controller(std::function<uint32_t(uint32_t field, uint32_t k)> measure, bool finishes = true) {
    DelayLine(88);
    chip_.stored[Mc(0x60)] = 0xFA;
    PhaseStatus([this](uint32_t phase) {
      uint32_t field = Field();
      return phase >= field + 10 && phase <= field + 20 ? 0xFF : 0x00;
    });
    AnswerReads(Mc(0x80), [this, finishes](uint64_t) {
      return chip_.value(Mc(0x80)) | (finishes ? 0x80000000u : 0);
    });
    AnswerReads(Mc(0x8C), [this, measure](uint64_t) {
      return measure(Field(), (Mc18() >> 16) & 0xF);
    });
  }
  uint32_t Field() const { return (chip_.value(Mc(0x60)) >> 8) & 0x1F; }
  // The delay word SearchDelayPhase finds at a field in mode 1.
  static uint32_t WordAt(uint32_t field) {
    uint32_t centre = field + 15;
    return ((22 + 5 + centre) << 8) | centre;
  }
  size_t SettingsTried() {
    auto log = Log();
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const ChipAccess& a) {
      return IsWriteOf(a, Mc(0x60));
    })) - 1;
  }
  size_t MeasurementStarts() {
    auto log = Log();
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const ChipAccess& a) {
      return IsWriteOf(a, Mc(0x18)) && (a.value & 0x10000000u) != 0;
    }));
  }
};

TEST_F(PhaseOffsetSearch, EachFieldIsSetSearchedAndMeasuredInOrder) {
  Controller([](uint32_t, uint32_t) { return 0xF800u; });
  SearchPhaseOffset(&set_);
  const auto log = Log();
  EXPECT_EQ(std::vector<ChipAccess>(log.begin(), log.begin() + 6),
            (std::vector<ChipAccess>{W(Mc(0x34), 0x20), R(Mc(0x60), 0xFA), W(Mc(0x18), 0x8130),
                                     W(Mc(0x60), 0x30FA), R(Mc(0x00), 1), R(Mc(0x64), 0x34C58)}));
  // The first setting's four measurements, each value at least 0xF000.
  std::vector<ChipAccess> measured;
  for (uint32_t k = 1; k <= 4; k++) {
    std::vector<ChipAccess> step = {W(Mc(0x18), (k << 16) | 0x200130), R(Mc(0x00), 1),
                                    W(Mc(0x18), (k << 16) | 0x10200130),
                                    R(Mc(0x80), 0x80000000), R(Mc(0x8C), 0xF800)};
    measured.insert(measured.end(), step.begin(), step.end());
  }
  auto first = std::find(log.begin(), log.end(), measured.front());
  ASSERT_NE(first, log.end());
  EXPECT_EQ(std::vector<ChipAccess>(first, first + static_cast<long>(measured.size())), measured);
  // Equal scores everywhere: the first field (16) stays, and all 32 settings are tried.
  EXPECT_EQ(SettingsTried(), 32u);
  EXPECT_EQ(log[log.size() - 5], W(Mc(0x60), (16u << 8) | 0x20FA));
  EXPECT_EQ(std::vector<ChipAccess>(log.end() - 4, log.end()),
            (std::vector<ChipAccess>{W(Mc(0x68), WordAt(16)), R(Mc(0x00), 1), W(Mc(0x18), 0x8130),
                                     W(Mc(0x18), 0x130)}));
}

struct OffsetCase {
  const char* name;
  std::function<uint32_t(uint32_t, uint32_t)> measure;
  uint32_t field;
  size_t settings;
  size_t measurements;
};

TEST_F(PhaseOffsetSearch, BestScoreWinsAndAScoreAbove64000EndsTheSearchAtField31) {
  const OffsetCase cases[] = {
      // Rising scores: field 31 (index 15) scores 64540 and ends the search there.
      {"rising", [](uint32_t f, uint32_t) { return 0xF000u + f * 100; }, 31, 16, 64},
      // A score above 64000 at field 16 still lets the search run up to field 31.
      {"early high", [](uint32_t f, uint32_t) { return f == 16 ? 0xFE00u : 0xF000u; }, 16, 16, 64},
      // Field 16 stops after its second value (below 0xF000); field 17 measures four times.
      {"short", [](uint32_t f, uint32_t k) {
         if (f == 16) return k == 1 ? 0xF800u : 0x1000u;
         return f == 17 ? 0xF100u : 0x0100u;
       }, 17, 32, 2 + 4 + 30},
      // A lower half of 0xFFFF gives the upper half.
      {"upper half", [](uint32_t f, uint32_t) { return f == 20 ? 0xF123FFFFu : 0x00000100u; }, 20, 32, 4 + 31},
      // No score above 0: field 0 with the phases found there.
      {"no score", [](uint32_t, uint32_t) { return 0u; }, 0, 32, 32},
  };
  for (const OffsetCase& c : cases) {
    ClearLog();
    StartDramSession(&set_.Session, kRegisterBase);
    Controller(c.measure);
    SearchPhaseOffset(&set_);
    EXPECT_EQ(SettingsTried(), c.settings) << c.name;
    EXPECT_EQ(MeasurementStarts(), c.measurements) << c.name;
    EXPECT_EQ(chip_.value(Mc(0x60)), (c.field << 8) | 0x20FAu) << c.name;
    EXPECT_EQ(Mc68(), WordAt(c.field)) << c.name;
  }
}

// A measurement that never finishes gives the phase up within its 10 ms bound; the field goes
// back to 0 with the phases of the only field searched (16).
TEST_F(PhaseOffsetSearch, MeasurementThatNeverFinishesGivesUp) {
  Controller([](uint32_t, uint32_t) { return 0xF800u; }, false);
  uint64_t start = BoardMicroseconds();
  SearchPhaseOffset(&set_);
  uint64_t spent = BoardMicroseconds() - start;
  EXPECT_STREQ(set_.Session.GaveUp, "phase-offset measurement");
  EXPECT_GE(spent, 10'000u);
  EXPECT_LT(spent, 15'000u);
  EXPECT_EQ(chip_.value(Mc(0x60)), 0x20FAu);
  EXPECT_EQ(Mc68(), WordAt(16));
  EXPECT_EQ(Mc18(), 0x130u);
}

}  // namespace
}  // namespace dramtest
