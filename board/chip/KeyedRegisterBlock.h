#pragma once
// A 4 KiB block of 32-bit chip registers behind a protection key at offset 0x00, its registers
// described by a RegisterTable. Writing the key at 0x00 opens the block (0x00 then reads 1); any
// other value written there closes it again (reads 0). While the block is closed every other write
// is dropped; reads always answer. A chip that never acknowledges a key (`ignoreKeys`) keeps the
// block closed whatever is written.
//
// Registers the table does not hold are not modelled: they read 0, drop writes, and each access
// is counted in the chip's UnmodelledAccesses under its chip address.
#include <cstdint>
#include <functional>

#include "board/chip/RegisterTable.h"

namespace board {

class KeyedRegisterBlock {
 public:
  static constexpr uint32_t Size = 0x1000;

  KeyedRegisterBlock(uint32_t base, uint32_t key, UnmodelledAccesses* unmodelled = nullptr)
      : base_(base), key_(key), unmodelled_(unmodelled) {}

  RegisterTable& table() { return table_; }
  const RegisterTable& table() const { return table_; }

  // Writes go through while the key is accepted or while this says so (a second key of the chip).
  void setSecondOpening(std::function<bool()> open) { secondOpening_ = std::move(open); }
  void ignoreKeys(bool ignore) { ignoreKeys_ = ignore; }
  bool writable() const { return unlocked_ || (secondOpening_ && secondOpening_()); }

  // offset: byte offset inside the block, rounded down to its word.
  uint32_t read(uint32_t offset);
  // byteMask: bit i set = byte lane i is written. A key is only a whole-word write. True when the
  // write reached a register (the block open, or an unguarded register).
  bool write(uint32_t offset, uint32_t value, uint32_t byteMask = 0xF);
  // The register as a read would see it, for models and reports: an unmodelled register is not
  // counted, but a register's read hook runs as for a read, whatever else that hook does.
  uint32_t peek(uint32_t offset) const;
  // Power-on contents, set by the board regardless of the key.
  void preset(uint32_t offset, uint32_t value) { table_.setHeld(offset % Size & ~3u, value); }

 private:
  uint32_t base_;
  uint32_t key_;
  UnmodelledAccesses* unmodelled_;
  bool unlocked_ = false;
  bool ignoreKeys_ = false;
  std::function<bool()> secondOpening_;
  RegisterTable table_;
};

}  // namespace board
