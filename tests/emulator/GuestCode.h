#pragma once
// A few bytes of IA-32 code run by the emulator on a default board: they sit in flash where an
// image would, and the emulator treats them as an image with one executable section.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/emulator/GuestCpu.h"
#include "board/flash/FlashDevice.h"
#include "support/BoardFixture.h"

namespace testsupport {

struct GuestCode {
  static constexpr uint32_t Base = 0xFF010000u;
  static constexpr uint32_t Size = 0x1000;

  explicit GuestCode(std::vector<uint8_t> code, uint64_t budget = 1'000'000, uint32_t stack = 16384)
      : board(MakeBoard()) {
    code.resize(Size, 0xCC);
    board->component<board::FlashDevice>()->program(Base, code);
    board::GuestImage image;
    image.base = Base;
    image.entry = Base;
    image.size = Size;
    image.sections = {{0, Size, true}};
    cpu = std::make_unique<board::GuestCpu>(*board, image, stack, budget);
  }
  // Code address of `offset` into the bytes.
  static uint32_t At(uint32_t offset) { return Base + offset; }

  std::unique_ptr<board::VirtualBoard> board;
  std::unique_ptr<board::GuestCpu> cpu;
};

// Little-endian bytes of a 32-bit immediate, for building code.
inline void Imm32(std::vector<uint8_t>& code, uint32_t v) {
  for (int i = 0; i < 4; i++) code.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace testsupport
