// Revision-0x20 class: the place where its model grows. Until its start-up, its searches'
// registers (phase status, phase-offset measurement, lane settings, deskew fields, delay groups)
// and its eye (DramEye::class20) are modelled, a cold chip of this class never starts its memory:
// writes are lost, and the report says trained: false.
#include "board/chip/MemoryController.h"

namespace board {
namespace {

class Class20Training : public DramTraining {
 public:
  DataPathState dataPath() const override { return DataPathState::Stopped(); }
};

}  // namespace

std::unique_ptr<DramTraining> MakeClass20Training(const DramTrainingInputs&) {
  return std::make_unique<Class20Training>();
}

}  // namespace board
