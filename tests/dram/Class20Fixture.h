#pragma once
// Module-level tests of the revision-0x20 class on the scripted chip stub: a parameter set with
// its session, reads answered per address by their count, write hooks per address, an engine
// whose verdict comes from the settings written, and the chip accesses with the timer waits
// between them read back from the trace.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramClass20.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramClass20Calibration.h"
#include "dram/ChipWindowStub.h"
#include "dram/Class20Sequence.h"

namespace dramtest {

inline bool IsWrite(const ChipAccess& a) { return a.kind == ChipAccess::Write; }
inline bool IsWriteOf(const ChipAccess& a, uint32_t address) { return IsWrite(a) && a.address == address; }

class Class20Test : public DramStubTest {
 protected:
  Class20Test() {
    StartDramSession(&set_.Session, kRegisterBase);
    chip_.onWrite = [this](uint32_t address, uint32_t value) {
      auto hook = writeHooks_.find(address);
      if (hook != writeHooks_.end()) hook->second(value);
    };
    mark_ = Mark();
  }

  std::optional<uint32_t> Answer(uint32_t address) override {
    auto answer = answers_.find(address);
    if (answer != answers_.end()) return answer->second(reads_[address]++);
    return DramStubTest::Answer(address);
  }
  // The n-th read (from 0) of the address returns answer(n).
  void AnswerReads(uint32_t address, std::function<uint32_t(uint64_t)> answer) {
    answers_[address] = std::move(answer);
  }
  void OnWrite(uint32_t address, std::function<void(uint32_t)> hook) {
    writeHooks_[address] = std::move(hook);
  }
  // Every engine run finishes; it fails the data bits that failingBits() names for the settings in
  // the registers now (check and two-step runs fail when any does).
  void EmulateEngine(std::function<uint32_t()> failingBits) {
    chip_.engine = [failingBits](uint32_t) {
      uint32_t failing = failingBits();
      return EngineVerdict{true, failing == 0, failing};
    };
  }
  // The phase status byte (MC 0x1C bits 16-23) as a function of the phase last written to MC 0x68.
  void PhaseStatus(std::function<uint8_t(uint32_t phase)> status) {
    AnswerReads(Mc(0x1C), [this, status](uint64_t) {
      return static_cast<uint32_t>(status(chip_.value(Mc(0x68)) & 0xFF)) << 16;
    });
  }
  // A delay line of length n (MC 0x64 bits 0-7).
  void DelayLine(uint32_t n) { chip_.stored[Mc(0x64)] = 0x00034C00u | n; }

  // The chip accesses since the test began or last cleared the log.
  std::vector<ChipAccess> Log() { return Since(mark_); }
  void ClearLog() { mark_ = Mark(); }
  // The chip accesses since mark, with each run of ACPI timer reads folded into one wait.
  std::vector<ChipAccess> WithWaits(size_t mark) { return FoldTimerWaits(Since(mark, true)); }

  uint32_t Mc18() const { return chip_.value(Mc(0x18)); }
  uint32_t Mc68() const { return chip_.value(Mc(0x68)); }
  uint32_t LaneDelay0() const { return (Mc68() >> 16) & 0xFF; }
  uint32_t LaneDelay1() const { return (Mc68() >> 24) & 0xFF; }
  uint64_t BoardMicroseconds() const { return board_->clock().microseconds(); }
  // Lets the session's clock stand 5 ms short of the phase deadline, for give-up tests that would
  // otherwise spend the whole deadline of board time.
  void NearDeadline() {
    ReadDramClock(&set_.Session);
    set_.Session.ElapsedTicks = DRAM_PHASE_DEADLINE_TICKS - DramTicks(5000);
  }

  DramParameterSet set_{};

 private:
  size_t mark_ = 0;
  std::map<uint32_t, std::function<uint32_t(uint64_t)>> answers_;
  std::map<uint32_t, uint64_t> reads_;
  std::map<uint32_t, std::function<void(uint32_t)>> writeHooks_;
};

}  // namespace dramtest
