#pragma once
// The chip's memory controller (MC 0xNN): a key-guarded block whose registers are one table of
// per-register behaviour, the interface start, the test engine, and the model of what this chip
// class's memory needs (DramTraining), which together decide whether the DRAM holds data.
//
// Common behaviour, all classes:
//  - MC 0x00 takes the memory-controller key; early revisions (below 0x20) also take the 8-bit
//    early access key at MC 0x100, which then reads back the key; either key opens the block on
//    those chips, and the early access key opens their system-control block too (the early
//    start-up sets its handshake bits in SC 0x40 without the system-control key). With `chip.fault=keys` no key is ever acknowledged and the block stays closed.
//  - MC 0x60 bit 0: writing it 1 (from 0) starts the memory interface; the bit reads 1 until
//    InterfaceStartNs of board time have passed, then 0. The first `dram.interface_failures`
//    starts fail: MC 0x300 then shows bit 17 (odd-numbered starts) or bit 19 (even), and the
//    interface does not run. A later start clears both bits; writing MC 0x60 = 0 stops the
//    interface. A successful start leaves it running until then.
//  - MC 0x04 bit 19 (read-only) reads 1 from StartDoneNs after a write that sets bit 12 (from 0).
//  - MC 0x7C powers on with the board's `chip.mc7c_power_on` (0 unless set).
//  - every other register from MC 0x04 to MC 0x8C, and the registers that the memory
//    initialisations write above them, hold what is written. Anything else is not modelled.
// A warm chip (`chip.memory_running=1`: its memory was started before the host ran) powers up
// holding what the BMC's own memory initialisation leaves (each class model sets it up), and is
// judged by the same rules as a cold one: a write that would break that configuration breaks it.
//
// The board's verdict (trained): the data path is faithful (every bit inside the eye, nothing in
// the configuration the fitted memory does not suit, refresh running) and the size code maps the
// fitted memory exactly. With refresh not running, stored data decays DramRetentionNs after it was
// last refreshed (applied by the DRAM interface when the memory is next looked at).
#include <cstdint>
#include <memory>

#include "board/dram/DramEye.h"
#include "board/dram/DramTestEngine.h"
#include "board/dram/DramTraining.h"
#include "board/chip/KeyedRegisterBlock.h"
#include "board/dram/SeededGenerator.h"
#include "board/core/BoardClock.h"

namespace board {

class SystemControl;

// The data path as the controller judges it now, with the bit sets that every write consults
// worked out once with it.
struct JudgedDataPath {
  DataPathState state;
  uint32_t failingBits = 0;  // bits with no chance
  uint32_t softBits = 0;     // bits that pass only sometimes
  bool faithful() const { return state.holdsData && !state.decays && failingBits == 0 && softBits == 0; }
};

struct MemoryControllerConfig {
  uint8_t revision = 0x41;
  bool memoryRunning = true;  // the BMC has started the chip's memory before the host runs
  uint32_t strap = 0;         // SC 0x70
  bool earlyCalibration = false;
  bool ignoreKeys = false;    // chip.fault=keys
  EngineFault engineFault = EngineFault::None;
  uint32_t interfaceFailures = 0;
  uint64_t seed = 0;
  DramEye eye = DramEye::Default();
  uint64_t dramBytes = uint64_t{64} << 20;
  uint32_t testPatternPowerOn = 0;  // chip.mc7c_power_on
  bool keepsConfigBit10 = true;     // chip.keeps_mc04_bit10
  bool measurementStuck = false;    // chip.fault=measure-stuck
};

class MemoryController {
 public:
  static constexpr uint64_t InterfaceStartNs = 20000;
  static constexpr uint64_t StartDoneNs = 5000;

  MemoryController(const MemoryControllerConfig& config, const BoardClock& clock,
                   SystemControl& sc, UnmodelledAccesses* unmodelled);

  KeyedRegisterBlock& block() { return block_; }
  const KeyedRegisterBlock& block() const { return block_; }
  uint32_t read(uint32_t offset) { return block_.read(offset); }
  void write(uint32_t offset, uint32_t value, uint32_t byteMask);
  uint32_t peek(uint32_t offset) const { return block_.peek(offset); }

  uint64_t now() const { return clock_.nanoseconds(); }
  DramClass dramClass() const { return class_; }
  const MemoryControllerConfig& config() const { return config_; }
  const DramEye& eye() const { return config_.eye; }
  SeededGenerator& dice() { return dice_; }
  DramTraining& training() { return *training_; }
  const DramTraining& training() const { return *training_; }
  const DramTestEngine& engine() const { return engine_; }
  DramTestEngine& engine() { return engine_; }

  // Early revisions: the 8-bit early access key has been accepted at MC 0x100.
  bool earlyAccessOpen() const { return earlyKeyAccepted_; }
  bool interfaceRunning();
  unsigned interfaceStarts() const { return starts_; }
  // MC 0x04 bit 19 has risen: the memory's start-up step (bit 12) has completed.
  bool startDone() {
    resolvePending();
    return configDone_;
  }
  // Since when nothing has refreshed the stored data (UINT64_MAX while refresh runs).
  uint64_t unrefreshedSince() {
    dataPath();
    return unrefreshedSince_;
  }
  // The data stored has decayed; from now on what is written counts afresh.
  void noteDecayed() { unrefreshedSince_ = now(); }

  // The data path now, judged again only after a register write or an interface change; the
  // one copy every part of the chip reads.
  const JudgedDataPath& dataPath() {
    resolvePending();
    if (version_ != judgedVersion_) judgeDataPath();
    return judged_;
  }
  // The board's verdict: the DRAM holds data, every data bit comes through faithfully, refresh
  // runs, and the size code maps the fitted memory.
  bool trained() { return dataPath().faithful() && training_->addressMapFits(); }
  // Counts register writes and interface changes, for what is decided from the data path.
  uint64_t version() {
    resolvePending();
    return version_;
  }
  // A change outside this block that the data path depends on (system control).
  void noteExternalWrite() { version_++; }
  // For caches that check the version without resolving it: the counter itself, and whether it
  // moves on only with writes now (not while an interface start or the start-up step runs: they
  // complete, and count, when their time has come).
  const uint64_t& versionCounter() const { return version_; }
  bool versionMovesOnlyWithWrites() const { return !starting_ && (configDone_ || configDoneAt_ == UINT64_MAX); }
  // The revision-0x20 class: whether MC 0x04 keeps bit 10 is the controller's, not the module's.
  void setConfigWritable(uint32_t mask);

 private:
  void defineCommonRegisters();
  void interfaceWritten(uint32_t before, uint32_t value);
  void resolvePending();
  void judgeDataPath();

  MemoryControllerConfig config_;
  const BoardClock& clock_;
  DramClass class_;
  KeyedRegisterBlock block_;
  SeededGenerator dice_;
  DramTestEngine engine_;
  std::unique_ptr<DramTraining> training_;

  bool earlyKeyAccepted_ = false;
  bool starting_ = false;
  bool running_ = false;
  uint64_t startDoneAt_ = 0;
  unsigned starts_ = 0;
  uint64_t configDoneAt_ = UINT64_MAX;
  bool configDone_ = false;
  uint64_t unrefreshedSince_ = UINT64_MAX;
  uint64_t version_ = 0;
  uint64_t judgedVersion_ = UINT64_MAX;
  JudgedDataPath judged_;
};

}  // namespace board
