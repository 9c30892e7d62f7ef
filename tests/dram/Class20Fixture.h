#pragma once
// Module-level tests of the revision-0x20 class: a board whose chip window is the scriptable stub,
// a parameter set with its session, and rules that make the stub answer like a controller with a
// given phase window and engine verdicts.
#include <gtest/gtest.h>

#include <memory>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/DramClass20.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/DramClass20Calibration.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "dram/ChipWindowStub.h"
#include "support/BoardFixture.h"

namespace dramtest {

class Class20Test : public ::testing::Test {
 protected:
  Class20Test() : chip_(*board_) {
    EnsureAcpiTimerBase();
    StartDramSession(&set_.Session, kRegisterBase);
  }

  // The phase status byte (MC 0x1C bits 16-23) as a function of the phase last written to MC 0x68.
  void PhaseStatus(std::function<uint8_t(uint32_t phase)> status) {
    chip_.Answer(Mc(0x1C), [this, status](uint64_t) {
      return static_cast<uint32_t>(status(chip_.Stored(Mc(0x68)) & 0xFF)) << 16;
    });
  }
  // A delay line of length n (MC 0x64 bits 0-7).
  void DelayLine(uint32_t n) { chip_.stored[Mc(0x64)] = 0x00034C00u | n; }

  uint32_t Mc18() const { return chip_.Stored(Mc(0x18)); }
  uint32_t Mc68() const { return chip_.Stored(Mc(0x68)); }
  uint32_t LaneDelay0() const { return (Mc68() >> 16) & 0xFF; }
  uint32_t LaneDelay1() const { return (Mc68() >> 24) & 0xFF; }
  uint64_t BoardMicroseconds() const { return board_->clock().microseconds(); }
  // Lets the session's clock stand just short of the phase deadline, for give-up tests that would
  // otherwise spend the whole deadline of board time.
  void NearDeadline() {
    ReadDramClock(&set_.Session);
    set_.Session.ElapsedTicks = DRAM_PHASE_DEADLINE_TICKS - DramTicks(5000);
  }

  std::unique_ptr<board::VirtualBoard> board_ = testsupport::MakeBoard();
  ChipWindowStub chip_;
  DramParameterSet set_{};
};

}  // namespace dramtest
