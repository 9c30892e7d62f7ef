#pragma once
// What the revision-0x20 class's controller saw of its searches that the test engine does not
// record: each phase status read (the applied phase, the status byte, the phase-offset field and
// the delay line's enable count then) and each phase-offset measurement started. The calibration
// plot draws the phase scans and the offset scores from it.
#include <cstdint>
#include <vector>

#include "board/dram/DramTraining.h"

namespace board {

struct PhaseProbe {
  uint8_t phase;
  uint8_t status;
  uint8_t offsetField;
  uint8_t enables;  // enables of the delay line so far (saturating at 255)
};

struct OffsetMeasurement {
  uint8_t field;
  uint8_t sample;
  uint16_t value;
};

struct Class20Log {
  // Enough for every scan of a search that runs to the memory phase's deadline; later entries
  // are counted, not kept.
  static constexpr size_t Capacity = 1u << 20;
  std::vector<PhaseProbe> probes;
  std::vector<OffsetMeasurement> measurements;
  uint64_t dropped = 0;
};

// The log of a revision-0x20 class model; null for every other class.
const Class20Log* Class20LogOf(const DramTraining& training);

}  // namespace board
