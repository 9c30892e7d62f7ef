/*
 * Holds what the class models share: the per-bit verdict on the data path, and the choice of a
 * model by chip revision. A bit at full chance is in neither failingBits nor softBits.
 */
#include "board/dram/DramTraining.h"

#include "board/dram/MemoryController.h"

namespace board {

uint32_t DataPathState::failingBits() const {
  if (!holdsData) return 0xFFFFFFFFu;
  uint32_t bits = 0;
  for (unsigned b = 0; b < 32; b++) {
    if (passChance[b] <= 0.0f) bits |= 1u << b;
  }
  return bits;
}

uint32_t DataPathState::softBits() const {
  // Without data every bit already counts as failing, so none is soft and the two sets stay
  // disjoint.
  if (!holdsData) return 0;
  uint32_t bits = 0;
  for (unsigned b = 0; b < 32; b++) {
    if (passChance[b] > 0.0f && passChance[b] < 1.0f) bits |= 1u << b;
  }
  return bits;
}

// The group takes the number of its lowest bit, so disjoint sets get different numbers: 0xFF00FF00
// becomes group 8, and one roll decides all 16 bits.
void DataPathState::setGroup(uint32_t bits, float chance) {
  int first = -1;
  for (unsigned b = 0; b < 32; b++) {
    if ((bits & (1u << b)) == 0) continue;
    if (first < 0) first = static_cast<int>(b);
    passChance[b] = chance;
    group[b] = static_cast<uint8_t>(first);
  }
}

DataPathState DataPathState::AllPass() {
  DataPathState s;
  s.holdsData = true;
  s.passChance.fill(1.0f);
  return s;
}

const char* DramClassName(DramClass c) {
  switch (c) {
    case DramClass::Early: return "early";
    case DramClass::Class20: return "class20";
    case DramClass::Class40: return "class40";
    default: return "none";
  }
}

// Thresholds are tested from the top down: 0x4F is Class40, 0x1F is Early.
DramClass DramClassOf(uint8_t revision) {
  if (revision >= 0x50) return DramClass::None;
  if (revision >= 0x40) return DramClass::Class40;
  return revision >= 0x20 ? DramClass::Class20 : DramClass::Early;
}

namespace {

class SelfStartingMemory : public DramTraining {
 public:
  DataPathState dataPath() const override { return DataPathState::AllPass(); }
};

}  // namespace

std::unique_ptr<DramTraining> MakeSelfStartingMemory() { return std::make_unique<SelfStartingMemory>(); }

std::unique_ptr<DramTraining> MakeDramTraining(const DramTrainingInputs& in) {
  switch (in.mc->dramClass()) {
    case DramClass::Early: return MakeEarlyTraining(in);
    case DramClass::Class20: return MakeClass20Training(in);
    case DramClass::Class40: return MakeClass40Training(in);
    // DramClass::None lands here, so the caller gets a model for every revision.
    default: return MakeSelfStartingMemory();
  }
}

}  // namespace board
