/*
 * Guards a block of registers with a key: offsets are wrapped and aligned, the key word is handled
 * here, and the rest goes to the register table.
 */
#include "board/chip/KeyedRegisterBlock.h"

namespace board {
namespace {

uint32_t LaneMask(uint32_t byteMask) {
  uint32_t mask = 0;
  for (unsigned i = 0; i < 4; i++) {
    if (byteMask & (1u << i)) mask |= 0xFFu << (8 * i);
  }
  return mask;
}

}  // namespace

uint32_t KeyedRegisterBlock::read(uint32_t offset) {
  // The remainder is taken before the mask: 0x1043 becomes 0x43, then 0x40.
  offset = offset % Size & ~3u;
  if (offset == 0) return unlocked_ ? 1 : 0;
  if (!table_.holds(offset)) {
    if (unmodelled_) unmodelled_->record(base_ + offset, false);
    return 0;
  }
  return table_.read(offset);
}

uint32_t KeyedRegisterBlock::peek(uint32_t offset) const {
  offset = offset % Size & ~3u;
  if (offset == 0) return unlocked_ ? 1 : 0;
  return table_.read(offset);
}

bool KeyedRegisterBlock::write(uint32_t offset, uint32_t value, uint32_t byteMask) {
  offset = offset % Size & ~3u;
  if (offset == 0) {
    // Every write here decides the lock afresh, so a partial write closes an open block. Returning
    // false keeps key writes from counting as register changes.
    unlocked_ = !ignoreKeys_ && (byteMask & 0xF) == 0xF && value == key_;
    return false;
  }
  const RegisterDefinition* definition = table_.definition(offset);
  if (!definition) {
    if (unmodelled_) unmodelled_->record(base_ + offset, true);
    return false;
  }
  if (!writable() && !definition->takesWritesWhileClosed) return false;
  table_.write(offset, value, LaneMask(byteMask));
  return true;
}

}  // namespace board
