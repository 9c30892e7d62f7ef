/*
 * Turns accesses to four controller registers into timed test runs. No event fires when a run
 * ends: controlWritten fixes the outcome and the finish time at the start, and resolve marks the
 * run finished at the first control access or result read after that time. The handlers therefore
 * call resolve before they use or change the run's state.
 */
#include "board/dram/DramTestEngine.h"

#include <bit>
#include <cmath>

#include "board/chip/ChipRegisterNames.h"
#include "board/dram/MemoryController.h"

namespace board {
namespace {

constexpr uint32_t StartBit = 1u << 0;
constexpr uint32_t SecondStepBit = 1u << 1;
constexpr uint32_t CompareBits = (1u << 6) | (1u << 2);
constexpr uint32_t CheckBit = 1u << 7;

// The order matters: 0xC1 has bit 6 set as well as bit 7, so testing the compare bits first would
// make it a compare run.
EngineRunKind KindOf(uint32_t control) {
  uint32_t base = control & ~mc::TestControlMode;
  if (base & CheckBit) return EngineRunKind::Check;
  if (base & CompareBits) return EngineRunKind::Compare;
  return (base & SecondStepBit) ? EngineRunKind::SecondStep : EngineRunKind::FirstStep;
}

// How hard a pattern drives the data lines: 1 for a constant word, up to 3 for alternating bits.
double PatternStress(uint32_t pattern) {
  // Counts neighbouring bits that differ, with bit 31 next to bit 0: 0x55555555 has 32 transitions
  // and gives 3.0, 0x0000FFFF has 2 and gives 1.125.
  uint32_t transitions = static_cast<uint32_t>(std::popcount(pattern ^ std::rotr(pattern, 1)));
  return 1.0 + transitions / 16.0;
}

}  // namespace

void DramTestEngine::install(RegisterTable& t) {
  t.define(Register(mc::TestControl, "MC 0x70 test control and status")
                .onRead([this](uint32_t held) { return controlRead(held); })
                .onWrite([this](uint32_t before, uint32_t value) { controlWritten(before, value); }));
  t.define(Register(mc::TestLength, "MC 0x74 test length"));
  t.define(Register(mc::TestResult, "MC 0x78 test result").readOnly()
                .onRead([this](uint32_t) {
              // A compare run's bits reach the register only through resolve, so software that
              // polls this register alone still sees them.
              resolve();
              return mc_.block().table().held(mc::TestResult);
            }));
  t.define(Register(mc::TestPattern, "MC 0x7C test pattern"));
}

uint32_t DramTestEngine::decide(uint32_t pattern, EngineRunKind kind) {
  if (fault_ == EngineFault::Fails) return 0xFFFFFFFFu;
  if (kind == EngineRunKind::SecondStep && (!firstStepWritten_ || firstStepPattern_ != pattern)) {
    return 0xFFFFFFFFu;
  }
  // The first step only writes; whatever it damages shows in the second step's read-back.
  const DataPathState& path = mc_.dataPath().state;
  if (!path.holdsData) return 0xFFFFFFFFu;
  double stress = PatternStress(pattern);
  return path.roll([&](float chance) {
    // Only chances strictly between 0 and 1 get here, once per group: 0.5 under alternating bits
    // becomes 0.5^3 = 0.125.
    return mc_.dice().chance(std::pow(static_cast<double>(chance), stress));
  });
}

void DramTestEngine::controlWritten(uint32_t before, uint32_t value) {
  // Before a 0 drops the run, a first step whose time is up but which nobody polled still gets
  // recorded for the second step.
  resolve();
  if ((value & StartBit) == 0) {
    // Idle: whatever ran is over and its status goes.
    active_ = false;
    finished_ = false;
    return;
  }
  if ((before & StartBit) != 0) return;  // already held a run: no new start without a 0 first
  kind_ = KindOf(value);
  uint32_t pattern = mc_.block().table().held(mc::TestPattern);
  uint32_t length = mc_.block().table().held(mc::TestLength);
  failing_ = kind_ == EngineRunKind::FirstStep ? (fault_ == EngineFault::Fails ? 0xFFFFFFFFu : 0)
                                               : decide(pattern, kind_);
  if (kind_ == EngineRunKind::FirstStep) {
    // A new first step withdraws the previous one at once, so if it is ended early, a second step
    // has nothing to read back and fails.
    firstStepWritten_ = false;
    runPattern_ = pattern;
  }
  active_ = true;
  finished_ = false;
  finishAt_ = mc_.now() + RunDurationNs(length);

  runCount_++;
  if (!keepingRuns_) return;
  EngineRun run;
  run.startNs = mc_.now();
  run.pattern = pattern;
  run.length = length;
  run.failingBits = failing_;
  run.control = static_cast<uint8_t>(value);
  run.kind = kind_;
  run.margin = static_cast<int16_t>(failing_ == 0 ? mc_.training().margin() : -1);
  mc_.training().settingValues(run.settings);
  runs_.push_back(run);
}

void DramTestEngine::resolve() {
  if (!active_ || finished_ || fault_ == EngineFault::Stuck) return;
  if (mc_.now() < finishAt_) return;
  finished_ = true;
  if (kind_ == EngineRunKind::Compare) mc_.block().table().setHeld(mc::TestResult, failing_);
  if (kind_ == EngineRunKind::FirstStep) {
    firstStepWritten_ = true;
    firstStepPattern_ = runPattern_;
  }
}

uint32_t DramTestEngine::controlRead(uint32_t held) {
  resolve();
  // Status is added to the returned value, not stored: step status uses bits 6 and 7, which KindOf
  // reads as run kinds in a control word.
  if (!active_ || !finished_) return held;
  switch (kind_) {
    case EngineRunKind::Check:
      return held | CheckFinished | (failing_ ? CheckFailed : 0);
    case EngineRunKind::Compare:
      return held | CheckFinished;
    case EngineRunKind::FirstStep:
      return held | StepFinished;
    case EngineRunKind::SecondStep:
      return held | StepFinished | (failing_ ? StepFailed : 0);
  }
  return held;
}

}  // namespace board
