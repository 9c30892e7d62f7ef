#include "board/dram/DramInterface.h"

namespace board {
namespace {

uint32_t AddressNoise(uint64_t offset) {
  uint64_t z = (offset >> 2) * 0x9E3779B97F4A7C15ull;
  z ^= z >> 29;
  return static_cast<uint32_t>(z * 0xBF58476D1CE4E5B9ull >> 32);
}

}  // namespace

// The bits of the word at `offset` (bit 8i+k = bit k of byte lane i) that this write flips.
uint32_t DramInterface::damage(uint64_t offset, const JudgedDataPath& path) {
  uint32_t bad = path.softBits ? path.state.roll([&](float chance) { return mc_.dice().chance(chance); })
                               : path.failingBits;
  if (bad == 0) return 0;
  uint32_t flip = bad & AddressNoise(offset);
  for (unsigned lane = 0; lane < 4; lane++) {
    uint32_t laneBits = 0xFFu << (8 * lane);
    if ((bad & laneBits) && !(flip & laneBits)) flip |= bad & laneBits;
  }
  return flip;
}

void DramInterface::decay() {
  storage_.decayAll([](uint64_t offset) { return AddressNoise(offset ^ 0xDECA7ull); });
  decays_++;
  mc_.noteDecayed();
}

void DramInterface::write(uint64_t offset, unsigned width, uint32_t value, uint32_t byteMask) {
  const JudgedDataPath& path = mc_.dataPath();
  if (path.state.decays) settle();
  if (!path.state.holdsData) {
    lost_++;
    return;
  }
  uint32_t flip = (path.failingBits | path.softBits) ? damage(offset & ~uint64_t{3}, path) : 0;
  // Byte i sits on lane (offset + i) & 3: the lane flips, turned to the value's byte order.
  unsigned shift = 8 * static_cast<unsigned>(offset & 3);
  uint32_t aligned = shift ? (flip >> shift) | (flip << (32 - shift)) : flip;
  uint32_t written = 0;
  for (unsigned i = 0; i < width && i < 4; i++) {
    if (byteMask & (1u << i)) written |= 0xFFu << (8 * i);
  }
  if (aligned & written) damaged_++;
  if (written == 0xFFFFFFFFu) {
    storage_.write(offset, 4, value ^ aligned);
    return;
  }
  for (unsigned i = 0; i < width && i < 4; i++) {
    if ((byteMask & (1u << i)) == 0) continue;
    storage_.writeByte(offset + i, static_cast<uint8_t>((value ^ aligned) >> (8 * i)));
  }
}

}  // namespace board
