#pragma once
// The DRAM as the chip's buses reach it: the frame-buffer aperture, the register window and the
// scanout all see the cells of one ChipMemory (the storage), and this layer decides what a write
// leaves there from the data path the memory controller judges now:
//  - memory that holds no data (not started, stopped, refresh off, wrong clock): writes are lost;
//  - a data bit with no chance at the settings programmed: every write stores it damaged (the
//    failing bits of a word take noise from its address, at least one bit per failing byte);
//  - a data bit at a soft edge of the eye: each write stores it damaged with the chance it fails.
//  - memory that nothing refreshes: what is stored decays DramRetentionNs after it was last
//    refreshed (settle() applies it; every access through the chip settles first).
// Reads return what the cells hold. A word's byte i travels on data bits 8i..8i+7 (by address).
#include <cstdint>

#include "board/dram/ChipMemory.h"
#include "board/dram/MemoryController.h"

namespace board {

class DramInterface {
 public:
  DramInterface(ChipMemory& storage, MemoryController& mc) : storage_(storage), mc_(mc) {}

  uint32_t read(uint64_t offset, unsigned width) const { return storage_.read(offset, width); }
  // byteMask: bit i set = byte i of the value (at offset + i) is written.
  void write(uint64_t offset, unsigned width, uint32_t value, uint32_t byteMask = 0xF);

  // Applies the decay that time without refresh has brought.
  void settle() {
    uint64_t since = mc_.unrefreshedSince();
    if (since != UINT64_MAX && mc_.now() - since >= DramRetentionNs) decay();
  }

  uint64_t lostWrites() const { return lost_; }
  uint64_t decays() const { return decays_; }
  uint64_t damagedWrites() const { return damaged_; }

 private:
  uint32_t damage(uint64_t offset, const JudgedDataPath& path);
  void decay();

  ChipMemory& storage_;
  MemoryController& mc_;
  uint64_t lost_ = 0;
  uint64_t damaged_ = 0;
  uint64_t decays_ = 0;
};

}  // namespace board
