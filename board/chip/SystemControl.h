#pragma once
// The chip's system-control block (SC 0xNN), key-guarded: clock and reset control, the memory
// clock word, the handshake scratch register whose low byte CRD0 shows, and the strap register,
// read-only, holding the chip's configuration pins as the board fits them (`chip.strap`).
#include <cstdint>

#include "board/chip/KeyedRegisterBlock.h"

namespace board {

class SystemControl {
 public:
  SystemControl(uint32_t strap, UnmodelledAccesses* unmodelled);

  KeyedRegisterBlock& block() { return block_; }
  const KeyedRegisterBlock& block() const { return block_; }
  uint32_t strap() const { return strap_; }
  uint32_t peek(uint32_t offset) const { return block_.peek(offset); }

 private:
  uint32_t strap_;
  KeyedRegisterBlock block_;
};

}  // namespace board
