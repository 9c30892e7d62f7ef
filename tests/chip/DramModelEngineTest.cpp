// The test engine of the memory controller (MC 0x70-0x7C): how long a run takes in board time,
// what each kind of run reports, and its two faults. Driven register by register.
#include <gtest/gtest.h>

#include "chip/DramModelSupport.h"

using namespace drammodel;
namespace mc = board::mc;
using board::DramTestEngine;

namespace {

constexpr uint32_t ClockA = 0x93002400;  // the memory clock of a strap without bit 23

// A class-40 chip with set A memory, started: every run passes.
DramChip StartedSetA(board::EngineFault fault = board::EngineFault::None) {
  board::GraphicsChipConfig config = Cold(0x41);
  config.memory.engineFault = fault;
  DramChip p(config);
  p.startClass40(ClockA);
  return p;
}

TEST(DramModelEngine, ARunFinishesOnlyAfterItsLengthInBoardTime) {
  for (uint32_t length : {0x3FFu, 0xFFFu, 0x3FFFu, 0xFFFFu}) {
    DramChip p = StartedSetA();
    p.mc(mc::TestLength, length);
    p.mc(mc::TestPattern, 0xFF00FF00);
    p.mc(mc::TestControl, 0);
    p.mc(mc::TestControl, 0xC1);
    uint64_t duration = DramTestEngine::RunDurationNs(length);
    EXPECT_EQ(duration, 1000 + (uint64_t{length} + 1) * 2);
    p.advanceNs(duration - 1);
    EXPECT_EQ(p.mc(mc::TestControl), 0xC1u) << "not finished 1 ns early, length " << length;
    p.advanceNs(1);
    EXPECT_EQ(p.mc(mc::TestControl), 0xC1u | DramTestEngine::CheckFinished);
    p.mc(mc::TestControl, 0);
    EXPECT_EQ(p.mc(mc::TestControl), 0u) << "a 0 ends the run and its status";
  }
}

TEST(DramModelEngine, EachKindReportsInItsOwnBits) {
  DramChip p = StartedSetA();
  p.mc(mc::TestLength, 0xFFFF);
  p.mc(mc::TestPattern, 0xCC33CC33);
  // Check runs, any mode: bit 12.
  EXPECT_EQ(p.run(0x85 | (3 << 3)), (0x85u | (3 << 3)) | DramTestEngine::CheckFinished);
  // Compare runs: bit 12 and no failing bit.
  p.mc(mc::TestResult, 0xFFFFFFFF);  // read-only
  EXPECT_EQ(p.run(0x41), 0x41u | DramTestEngine::CheckFinished);
  EXPECT_EQ(p.mc(mc::TestResult), 0u);
  // Two-step: bit 6 after each step, bit 7 clear after the second.
  EXPECT_EQ(p.run(0x01 | (5 << 3)), (0x01u | (5 << 3)) | DramTestEngine::StepFinished);
  EXPECT_EQ(p.run(0x03 | (5 << 3)), (0x03u | (5 << 3)) | DramTestEngine::StepFinished);
  EXPECT_EQ(p.controller().engine().runs().size(), 4u);
}

TEST(DramModelEngine, AStartNeedsAZeroFirst) {
  DramChip p = StartedSetA();
  p.mc(mc::TestLength, 0x3FF);
  p.run(0xC1);
  // Written over the finished run without a 0 in between: nothing new starts.
  p.mc(mc::TestControl, 0x85);
  EXPECT_EQ(p.controller().engine().runs().size(), 1u);
}

TEST(DramModelEngine, SecondStepWithoutAFinishedFirstStepFails) {
  DramChip p = StartedSetA();
  p.mc(mc::TestLength, 0xFFF);
  p.mc(mc::TestPattern, 0xAA55AA55);
  uint32_t status = p.run(0x03);
  EXPECT_EQ(status & DramTestEngine::StepFailed, DramTestEngine::StepFailed);
  // A first step cut short by a 0 wrote nothing either.
  p.mc(mc::TestControl, 0);
  p.mc(mc::TestControl, 0x01);
  p.mc(mc::TestControl, 0);
  EXPECT_NE(p.run(0x03) & DramTestEngine::StepFailed, 0u);
  // A first step with another pattern does not count.
  p.run(0x01);
  p.mc(mc::TestPattern, 0x12345678);
  EXPECT_NE(p.run(0x03) & DramTestEngine::StepFailed, 0u);
  p.run(0x01);
  EXPECT_EQ(p.run(0x03) & DramTestEngine::StepFailed, 0u);
}

TEST(DramModelEngine, MemoryThatHoldsNoDataFailsEveryBit) {
  DramChip p(Cold(0x41));
  p.openKeys();
  p.mc(mc::TestLength, 0x3FF);
  EXPECT_EQ(p.run(0xC1), 0xC1u | DramTestEngine::CheckFinished | DramTestEngine::CheckFailed);
  p.run(0x05);
  EXPECT_EQ(p.mc(mc::TestResult), 0xFFFFFFFFu);
}

TEST(DramModelEngine, FaultStuckNeverFinishesAndFaultFailsAlwaysFails) {
  DramChip stuck = StartedSetA(board::EngineFault::Stuck);
  stuck.mc(mc::TestLength, 0x3FF);
  stuck.mc(mc::TestControl, 0);
  stuck.mc(mc::TestControl, 0xC1);
  stuck.advanceUs(10'000'000);
  EXPECT_EQ(stuck.mc(mc::TestControl), 0xC1u);
  stuck.mc(mc::TestControl, 0);
  stuck.mc(mc::TestControl, 0x01);
  stuck.advanceUs(1000);
  EXPECT_EQ(stuck.mc(mc::TestControl), 0x01u);

  DramChip fails = StartedSetA(board::EngineFault::Fails);
  fails.mc(mc::TestLength, 0x3FF);
  EXPECT_NE(fails.run(0xC1) & DramTestEngine::CheckFailed, 0u);
  fails.run(0x41);
  EXPECT_EQ(fails.mc(mc::TestResult), 0xFFFFFFFFu);
  fails.run(0x01);
  EXPECT_NE(fails.run(0x03) & DramTestEngine::StepFailed, 0u);
}

}  // namespace
