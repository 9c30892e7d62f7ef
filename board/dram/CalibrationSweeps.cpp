/*
 * Replays the engine runs in order and groups them into sweeps in a single pass. DeriveSweeps
 * keeps one open group; each counted run adds to its last candidate, adds a new candidate, or
 * makes close() turn the group into a CalibrationSweep before starting the next group. The
 * settings at the end of the last closed sweep are kept, since a lone candidate can be named only
 * by comparison with them.
 */
#include "board/dram/CalibrationSweeps.h"

#include <algorithm>

namespace board {
namespace {

struct Building {
  // Stays -1 until a second candidate shows which setting moves.
  int axis = -1;
  std::vector<SettingValues> snapshots;  // one per candidate
  std::vector<SweepCandidate> candidates;
};

void AddRun(SweepCandidate& c, const EngineRun& run) {
  c.runs++;
  if (run.passed()) {
    c.passes++;
    c.margin = std::max<int>(c.margin, run.margin);
  }
}

}  // namespace

uint32_t CandidateLabel(uint32_t value) {
  uint32_t low = value & 0xFF;
  // 0x1F1F1F1F and 0x1F1F both give 0x1F; 0x1F20 matches neither pattern and is returned whole.
  if (value == low * 0x01010101u || value == low * 0x0101u) return low;
  return value;
}

std::vector<CalibrationSweep> DeriveSweeps(const std::vector<EngineRun>& runs,
                                           const std::vector<std::string>& names,
                                           const SettingValues& finalValues, int marginSetting) {
  std::vector<CalibrationSweep> sweeps;
  if (names.empty()) return sweeps;
  // Settings past the named ones are not compared, so names[axis] stays in range.
  const size_t count = std::min(names.size(), size_t{DramTraining::MaxSettings});
  Building b;
  SettingValues previousSweepEnd{};
  bool havePrevious = false;

  auto close = [&]() {
    if (b.candidates.empty()) return;
    // A lone candidate in the first sweep has nothing to compare with and falls to setting 0.
    size_t axis = 0;
    if (b.axis >= 0) {
      axis = static_cast<size_t>(b.axis);
    } else if (havePrevious) {
      // One candidate alone: the setting that moved since the sweep before names it.
      for (size_t i = 0; i < count; i++) {
        if (b.snapshots[0][i] != previousSweepEnd[i]) {
          axis = i;
          break;
        }
      }
    }
    CalibrationSweep sweep;
    sweep.setting = axis;
    sweep.name = names[axis];
    sweep.finalValue = finalValues[axis];
    for (size_t i = 0; i < b.candidates.size(); i++) {
      SweepCandidate c = b.candidates[i];
      c.value = b.snapshots[i][axis];
      if (static_cast<int>(axis) != marginSetting) c.margin = -1;
      sweep.candidates.push_back(c);
    }
    sweeps.push_back(std::move(sweep));
    previousSweepEnd = b.snapshots.back();
    havePrevious = true;
    b = Building{};
  };

  for (const EngineRun& run : runs) {
    // A first step only writes; its second step carries the outcome.
    if (run.kind == EngineRunKind::FirstStep) continue;
    if (!b.snapshots.empty()) {
      const SettingValues& current = b.snapshots.back();
      std::vector<size_t> changed;
      for (size_t i = 0; i < count; i++) {
        if (run.settings[i] != current[i]) changed.push_back(i);
      }
      if (changed.empty()) {
        AddRun(b.candidates.back(), run);
        continue;
      }
      bool continues = changed.size() == 1 && (b.axis < 0 || b.axis == static_cast<int>(changed[0]));
      if (continues) {
        size_t axis = changed[0];
        // With axis values 3, 4, 5 so far, a run at 4 matches an earlier snapshot, so it closes
        // this sweep and opens the next.
        for (const SettingValues& seen : b.snapshots) {
          if (seen[axis] == run.settings[axis]) continues = false;
        }
      }
      if (continues) {
        b.axis = static_cast<int>(changed[0]);
      } else {
        close();
      }
    }
    b.snapshots.push_back(run.settings);
    b.candidates.emplace_back();
    AddRun(b.candidates.back(), run);
  }
  close();
  return sweeps;
}

}  // namespace board
