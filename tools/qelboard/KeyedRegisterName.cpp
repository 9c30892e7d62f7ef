/*
 * Turns a chip address into a block name and offset by testing it against two register blocks of
 * equal size, memory controller first.
 */
#include "tools/qelboard/KeyedRegisterName.h"

#include <cstdio>

#include "board/chip/GraphicsChip.h"
#include "board/chip/KeyedRegisterBlock.h"

namespace qelboard {
namespace {

// The lower bound is tested first because the unsigned subtraction would wrap below base. The end
// is exclusive: an offset equal to Size is outside.
std::optional<uint32_t> OffsetIn(uint32_t address, uint32_t base) {
  if (address < base || address - base >= board::KeyedRegisterBlock::Size) return std::nullopt;
  return address - base;
}

// Offset 5 in block MC gives "MC 0x05".
std::string Named(const char* block, uint32_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "%s 0x%02X", block, offset);
  return text;
}

}  // namespace

std::optional<std::string> KeyedRegisterName(uint32_t chipAddress) {
  if (std::optional<uint32_t> offset = OffsetIn(chipAddress, board::GraphicsChip::MemoryControllerBase)) {
    return Named("MC", *offset);
  }
  if (std::optional<uint32_t> offset = OffsetIn(chipAddress, board::GraphicsChip::SystemControlBase)) {
    return Named("SC", *offset);
  }
  return std::nullopt;
}

}  // namespace qelboard
