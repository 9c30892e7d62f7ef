#pragma once
// A scriptable stand-in for the chip behind its 64 KiB register window, for module-level tests of
// the DRAM sequences: every access is decoded to its chip address and logged in order, a write
// is stored and read back, and a test may answer reads of any address by a rule of its own (a
// script of values, a function of the registers written so far). A small test engine answers
// MC 0x70/0x78 from a rule that says which data bits fail at the settings in the registers now.
// It models nothing else of the chip: tests that need real hardware behaviour use the board.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "board/VirtualBoard.h"

namespace dramtest {

constexpr uint32_t kRegisterBase = 0x92000000;
constexpr uint32_t Mc(uint32_t offset) { return 0x1E6E0000u + offset; }
constexpr uint32_t Sc(uint32_t offset) { return 0x1E6E2000u + offset; }

struct ChipAccess {
  bool write;
  uint32_t address;
  uint32_t value;
  bool operator==(const ChipAccess&) const = default;
};
inline ChipAccess W(uint32_t address, uint32_t value) { return {true, address, value}; }
inline ChipAccess R(uint32_t address, uint32_t value) { return {false, address, value}; }

// A wait on the ACPI timer, in whole microseconds, as it shows in a decoded trace.
constexpr uint32_t kWait = 0xFFFFFFFF;
inline ChipAccess Wait(uint32_t microseconds) { return {false, kWait, microseconds}; }

inline void PrintTo(const ChipAccess& a, std::ostream* os) {
  if (a.address == kWait) {
    *os << "wait " << a.value;
    return;
  }
  *os << (a.write ? "W " : "R ") << std::hex << "0x" << a.address << " = 0x" << a.value << std::dec;
}

// The board trace as chip accesses through the window at kRegisterBase and timer waits: each run
// of ACPI timer reads is one wait, its length rounded to whole microseconds from the first
// reading to the last. Everything else in the trace is left out.
inline std::vector<ChipAccess> DecodeChipTrace(const std::vector<board::TraceEntry>& entries) {
  std::vector<ChipAccess> list;
  uint32_t page = 0;
  bool inWait = false;
  uint32_t waitStart = 0;
  for (const auto& e : entries) {
    bool timer = e.op == board::TraceOp::IoRead && e.address == 0x508;
    if (timer) {
      if (!inWait) { inWait = true; waitStart = static_cast<uint32_t>(e.value); list.push_back(Wait(0)); }
      uint32_t ticks = (static_cast<uint32_t>(e.value) - waitStart) & 0xFFFFFF;
      list.back().value = static_cast<uint32_t>((ticks * 1000000ull + 3579545 / 2) / 3579545);
      continue;
    }
    bool memory = e.op == board::TraceOp::MemRead || e.op == board::TraceOp::MemWrite;
    bool port = e.op == board::TraceOp::IoRead || e.op == board::TraceOp::IoWrite;
    if (!memory && !port) continue;  // pauses and the like do not end a wait
    inWait = false;
    if (!memory || e.address < kRegisterBase || e.address >= kRegisterBase + 0x20000) continue;
    uint32_t offset = e.address - kRegisterBase;
    if (offset == 0xF004 && e.op == board::TraceOp::MemWrite) page = static_cast<uint32_t>(e.value) & 0xFFFF0000u;
    if (offset < 0x10000) continue;
    list.push_back({e.op == board::TraceOp::MemWrite, page | (offset & 0xFFFF), static_cast<uint32_t>(e.value)});
  }
  return list;
}

class ChipWindowStub : public board::MemoryDevice {
 public:
  explicit ChipWindowStub(board::VirtualBoard& board) {
    board.memory().attach(kRegisterBase + 0xF000, 0x11000, this);
  }

  // A read of the address returns answer(n) for its n-th read (from 0) instead of the stored word.
  void Answer(uint32_t address, std::function<uint32_t(uint64_t)> answer) {
    answers_[address] = std::move(answer);
  }
  // The reads of the address return these values in turn, then the stored word.
  void Script(uint32_t address, std::vector<uint32_t> values) {
    auto list = std::make_shared<std::vector<uint32_t>>(std::move(values));
    Answer(address, [this, address, list](uint64_t n) {
      return n < list->size() ? (*list)[n] : stored[address];
    });
  }
  void OnWrite(uint32_t address, std::function<void(uint32_t)> hook) { writeHooks_[address] = std::move(hook); }

  // The test engine: which data bits (32 bits, before folding) fail a run started now, or
  // nothing set to leave MC 0x70/0x78 as plain registers.
  void EmulateEngine(std::function<uint32_t()> failingBits) {
    failingBits_ = std::move(failingBits);
    OnWrite(Mc(0x70), [this](uint32_t control) { StartRun(control); });
  }

  uint32_t Stored(uint32_t address) const {
    auto it = stored.find(address);
    return it == stored.end() ? 0 : it->second;
  }
  std::vector<ChipAccess> Since(size_t mark) const {
    return std::vector<ChipAccess>(log.begin() + static_cast<long>(mark), log.end());
  }
  // The log without the accesses of these addresses (for instance the engine's, or DRAM).
  std::vector<ChipAccess> Without(const std::vector<ChipAccess>& list,
                                  std::function<bool(uint32_t)> drop) const {
    std::vector<ChipAccess> kept;
    for (const auto& a : list) if (!drop(a.address)) kept.push_back(a);
    return kept;
  }

  std::map<uint32_t, uint32_t> stored;
  std::vector<ChipAccess> log;
  bool logging = true;
  uint64_t engineRuns = 0;

  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override {
    if (width != 4) return false;
    uint32_t offset = address - kRegisterBase;
    if (offset == 0xF000) { value = enable_; return true; }
    if (offset == 0xF004) { value = page_; return true; }
    if (offset < 0x10000) return false;
    uint32_t chip = page_ | (offset & 0xFFFF);
    auto answer = answers_.find(chip);
    value = answer != answers_.end() ? answer->second(reads_[chip]) : stored[chip];
    reads_[chip]++;
    if (logging) log.push_back(R(chip, value));
    return true;
  }
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override {
    if (width != 4) return false;
    uint32_t offset = address - kRegisterBase;
    if (offset == 0xF000) { enable_ = value; return true; }
    if (offset == 0xF004) { page_ = value & 0xFFFF0000u; return true; }
    if (offset < 0x10000) return false;
    uint32_t chip = page_ | (offset & 0xFFFF);
    if (logging) log.push_back(W(chip, value));
    stored[chip] = value;
    auto hook = writeHooks_.find(chip);
    if (hook != writeHooks_.end()) hook->second(value);
    return true;
  }

 private:
  // Check runs (0xC1, 0x85) report bits 12/13, compare runs (0x41, 0x05) bit 12 and MC 0x78,
  // two-step runs (0x01 then 0x03) bits 6/7: every run is finished by the first status read.
  void StartRun(uint32_t control) {
    if (control == 0 || !failingBits_) return;
    engineRuns++;
    uint32_t base = control & ~0x38u;
    uint32_t failing = failingBits_();
    uint32_t status = control;
    if (base == 0xC1 || base == 0x85) {
      status |= 0x1000 | (failing != 0 ? 0x2000 : 0);
    } else if (base == 0x41 || base == 0x05) {
      status |= 0x1000;
      stored[Mc(0x78)] = failing;
    } else {
      status |= 0x40 | (base == 0x03 && failing != 0 ? 0x80 : 0);
    }
    stored[Mc(0x70)] = status;
  }

  uint32_t page_ = 0;
  uint32_t enable_ = 0;
  std::map<uint32_t, std::function<uint32_t(uint64_t)>> answers_;
  std::map<uint32_t, uint64_t> reads_;
  std::map<uint32_t, std::function<void(uint32_t)>> writeHooks_;
  std::function<uint32_t()> failingBits_;
};

}  // namespace dramtest
