#pragma once
// The board's 16 MiB flash part at the top of the 4 GiB space. The processor reads it like
// memory, at any width and alignment; writes to it are ignored, as to a part whose write
// protection is on. What it holds is put there by programming, before power-on.
#include <cstdint>
#include <span>
#include <vector>

#include "board/VirtualBoard.h"
#include "board/core/Bus.h"

namespace board {

class FlashDevice : public MemoryDevice, public BoardComponent {
 public:
  static constexpr uint32_t Base = 0xFF000000u;
  static constexpr uint64_t Size = uint64_t{1} << 24;

  struct MappedRange {
    uint32_t address;
    uint32_t length;
  };

  FlashDevice();

  // Bytes past the top of the part (a read crossing 4 GiB) read as all ones.
  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override;
  const uint8_t* map(uint32_t address, uint32_t length) override;

  // What a flash programmer writes; throws std::out_of_range for bytes outside the part.
  void program(uint32_t address, std::span<const uint8_t> bytes);
  void erase();
  std::span<const uint8_t> contents() const { return image_; }

  // Every range the board was asked to hand out as plain memory, in order.
  const std::vector<MappedRange>& mappings() const { return mappings_; }

 private:
  std::vector<uint8_t> image_;
  std::vector<MappedRange> mappings_;
};

}  // namespace board
