#pragma once
// A 4 KiB block of 32-bit chip registers behind a protection key at offset 0x00. Writing the key
// there opens the block (offset 0x00 then reads 1); any other value written there closes it again
// (reads 0). While the block is closed every other write is dropped; reads always answer.
#include <array>
#include <cstdint>

namespace board {

class KeyedRegisterBlock {
 public:
  static constexpr uint32_t Size = 0x1000;

  explicit KeyedRegisterBlock(uint32_t key) : key_(key) {}

  bool unlocked() const { return unlocked_; }
  // offset: byte offset inside the block, rounded down to its word.
  uint32_t read(uint32_t offset) const;
  // byteMask: bit i set = byte lane i is written. A key is only a whole-word write.
  void write(uint32_t offset, uint32_t value, uint32_t byteMask = 0xF);
  // The register as held, for models and reports (offset 0x00: the lock state as read).
  uint32_t peek(uint32_t offset) const { return read(offset); }
  // Power-on contents, set by the board regardless of the key.
  void preset(uint32_t offset, uint32_t value) { words_[(offset % Size) / 4] = value; }

 private:
  uint32_t key_;
  bool unlocked_ = false;
  std::array<uint32_t, Size / 4> words_{};
};

}  // namespace board
