#pragma once
// The calibration sweeps a boot ran, read back from what the test engine saw: each engine run
// records the calibrated settings at its start and its outcome. Consecutive runs at the same
// settings are one candidate; a sweep is a stretch of candidates in which exactly one setting
// changes from candidate to candidate and takes no value twice. Anything else (two settings
// changing at once, a value tried again as a rescan does) begins a new sweep. First steps of
// two-step runs only write and are left out; their second steps carry the outcome.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/dram/DramTestEngine.h"

namespace board {

struct SweepCandidate {
  uint32_t value = 0;
  unsigned runs = 0;
  unsigned passes = 0;
  int margin = -1;  // the largest margin reported at a passing run; -1 where none was given
};

struct CalibrationSweep {
  size_t setting = 0;  // index into the class's setting names
  std::string name;
  std::vector<SweepCandidate> candidates;  // in the order the sweep tried them
  uint32_t finalValue = 0;                 // the setting's value at the end of the boot
};

using SettingValues = std::array<uint32_t, DramTraining::MaxSettings>;

// Margins count only in sweeps over `marginSetting`, the setting whose margin the runs carry.
std::vector<CalibrationSweep> DeriveSweeps(const std::vector<EngineRun>& runs,
                                           const std::vector<std::string>& names,
                                           const SettingValues& finalValues, int marginSetting = -1);

// A value as a plot labels it: a byte repeated over the word shows as that byte.
uint32_t CandidateLabel(uint32_t value);

}  // namespace board
