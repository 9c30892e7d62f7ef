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

uint32_t KeyedRegisterBlock::read(uint32_t offset) const {
  uint32_t word = (offset % Size) / 4;
  if (word == 0) return unlocked_ ? 1 : 0;
  return words_[word];
}

void KeyedRegisterBlock::write(uint32_t offset, uint32_t value, uint32_t byteMask) {
  uint32_t word = (offset % Size) / 4;
  if (word == 0) {
    unlocked_ = (byteMask & 0xF) == 0xF && value == key_;
    return;
  }
  if (!unlocked_) return;
  uint32_t mask = LaneMask(byteMask);
  words_[word] = (words_[word] & ~mask) | (value & mask);
}

}  // namespace board
