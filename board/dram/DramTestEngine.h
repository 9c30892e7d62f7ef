#pragma once
// The memory controller's test engine (MC 0x70-0x7C). It writes the pattern of MC 0x7C over a
// test area of MC 0x74 units and reads it back; what comes back depends on the data path the
// chip class's model judges from the interface settings programmed now, and on the pattern.
//
// Control (MC 0x70): a run starts when bit 0 goes from 0 to 1 (software writes 0, then the control
// word); bits 3-5 are the mode; the base value picks the kind of run:
//   bit 7 set (0xC1, 0x85)           check run: status bit 12 finished, bit 13 failed (with 12);
//   bit 6 or bit 2 set (0x41, 0x05)  compare run: bit 12 finished, MC 0x78 the failing data bits;
//   neither, bit 1 clear (0x01)      two-step run, first step (writes): bit 6 step finished;
//   neither, bit 1 set (0x03)        two-step run, second step (reads back): bit 6 finished,
//                                    bit 7 failed; it fails unless a first step with the same
//                                    pattern finished before it started.
// A read of MC 0x70 returns the control word as written with the status bits over it. Writing 0
// ends a run and clears its status. A start while a run is held (no 0 in between) starts nothing.
//
// Time: a run finishes RunStartNs + (MC 0x74 bits 0-23 + 1) x NsPerUnit of board time after its
// start (a test length of 0xFFFF takes 132 us); until then its status shows nothing. The outcome
// is decided when the run starts, from the data path then: a bit with pass chance c passes with
// c^s, where s = 1 + (the pattern's bit transitions, 0-32) / 16 grows with how hard the pattern
// drives the lines; a memory that holds no data fails every bit.
//
// Faults: `engine-stuck` never finishes a run; `engine-fails` fails every bit of every run.
#include <array>
#include <cstdint>
#include <vector>

#include "board/dram/DramTraining.h"

namespace board {

class MemoryController;
class RegisterTable;

enum class EngineFault { None, Stuck, Fails };

enum class EngineRunKind : uint8_t { Check, Compare, FirstStep, SecondStep };

// One run as the model saw it: the settings under test and the outcome.
struct EngineRun {
  uint64_t startNs = 0;
  uint32_t pattern = 0;
  uint32_t length = 0;
  uint32_t failingBits = 0;
  int16_t margin = -1;  // the margin the controller reports at these settings, where it gives one
  uint8_t control = 0;
  EngineRunKind kind = EngineRunKind::Check;
  std::array<uint32_t, DramTraining::MaxSettings> settings{};
  bool passed() const { return failingBits == 0; }
};

class DramTestEngine {
 public:
  static constexpr uint64_t NsPerUnit = 2;
  static constexpr uint64_t RunStartNs = 1000;
  static constexpr uint32_t LengthMask = 0x00FFFFFF;

  static constexpr uint32_t CheckFinished = 1u << 12;
  static constexpr uint32_t CheckFailed = 1u << 13;
  static constexpr uint32_t StepFinished = 1u << 6;
  static constexpr uint32_t StepFailed = 1u << 7;

  DramTestEngine(MemoryController& mc, EngineFault fault) : mc_(mc), fault_(fault) {}
  void install(RegisterTable& table);

  const std::vector<EngineRun>& runs() const { return runs_; }
  // Runs counted whether kept or not. A campaign keeps none: a boot whose calibration fails
  // makes 600,000 runs and more, 56 bytes each, and only their number goes into its line.
  uint64_t runCount() const { return runCount_; }
  void keepRuns(bool keep) { keepingRuns_ = keep; }
  static uint64_t RunDurationNs(uint32_t length) {
    return RunStartNs + (uint64_t{length & LengthMask} + 1) * NsPerUnit;
  }

 private:
  void controlWritten(uint32_t before, uint32_t value);
  uint32_t controlRead(uint32_t held);
  void resolve();
  uint32_t decide(uint32_t pattern, EngineRunKind kind);

  MemoryController& mc_;
  EngineFault fault_;
  bool active_ = false;
  bool finished_ = false;
  EngineRunKind kind_ = EngineRunKind::Check;
  uint64_t finishAt_ = 0;
  uint32_t failing_ = 0;
  uint32_t runPattern_ = 0;
  // The last first step that finished, for the second step to read back.
  bool firstStepWritten_ = false;
  uint32_t firstStepPattern_ = 0;
  std::vector<EngineRun> runs_;
  uint64_t runCount_ = 0;
  bool keepingRuns_ = true;
};

}  // namespace board
