// Revision-0x20 class: the place where its model grows. Until its start-up, its searches'
// registers and its eye are modelled, a cold chip of this class never starts its memory: writes
// are lost, and the report says trained: false.
//
// What the framework gives that model, so that it needs no change elsewhere:
//  - install(): define over the common table the registers that behave on this class, e.g. the
//    phase status byte of MC 0x1C (a read hook from MC 0x68's phase under test), the measurement
//    of MC 0x80 bit 31 and MC 0x8C, the lane settings and delay groups of MC 0x18, the deskew
//    fields of MC 0x80/0x84; MemoryController::setConfigWritable() for a controller that does not
//    keep MC 0x04 bit 10; the strap (DDR2/DDR3 by bit 24, timing selector bits 25-26) comes in
//    DramTrainingInputs;
//  - DramEye::class20: its part of the eye file as read (keys phase, phase_offset, lane_delay,
//    bit_deskew, delay_group), for its own windows;
//  - dataPath(): per data bit, with DataPathState::setGroup() for bits that share a setting and
//    one group per bit where the deskew sets each bit apart;
//  - settingNames()/settingValues(): the settings its searches move (up to MaxSettings), which the
//    plot turns into sweeps; margin()/marginSetting() where the controller reports a margin;
//  - MemoryController::noteExternalWrite() when something other than a register write (time, a
//    measurement finishing) changes the data path.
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
