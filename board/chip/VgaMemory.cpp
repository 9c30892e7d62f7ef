// The legacy memory windows onto the four VGA planes.
#include "board/chip/GraphicsChip.h"

namespace board {
namespace {

// Rotating 0x81 by 1 gives 0x40 | 0x80 = 0xC0. The second `& 7` turns the left shift into 0 when
// count is 0, which leaves the value unchanged.
uint8_t RotateRight(uint8_t value, unsigned count) {
  count &= 7;
  return static_cast<uint8_t>((value >> count) | (value << ((8 - count) & 7)));
}

}  // namespace

bool GraphicsChip::planeAddress(uint32_t address, uint32_t& offset) const {
  static constexpr uint32_t Base[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  static constexpr uint32_t Size[4] = {0x20000, 0x10000, 0x8000, 0x8000};
  // Bits 2-3 of GR06 choose the window: map 3 decodes 0xB8000-0xBFFFF, so 0xB8010 becomes offset
  // 0x10, while map 1 refuses that address.
  unsigned map = (gr_[6] >> 2) & 3;
  if (address < Base[map] || address - Base[map] >= Size[map]) return false;
  offset = address - Base[map];
  return true;
}

// A read loads all four latches from the addressed plane offset, then answers as the read mode
// says.
uint8_t GraphicsChip::legacyReadByte(uint32_t offset) {
  unsigned plane = gr_[4] & 3;
  uint32_t at = offset;
  // Chained addressing takes the plane from the low two offset bits: offset 5 reads plane 1 at 4.
  // Odd/even replaces only the low plane bit, so with plane 2 selected offset 5 reads plane 3 at
  // 4.
  if (sr_[4] & 0x08) {
    plane = offset & 3;
    at = offset & ~3u;
  } else if (gr_[5] & 0x10) {
    plane = (plane & 2) | (offset & 1);
    at = offset & ~1u;
  }
  at &= PlaneSize - 1;
  for (unsigned p = 0; p < 4; p++) latches_[p] = planes_[p][at];
  if ((gr_[5] & 0x08) == 0) return latches_[plane];
  // Colour compare: a pixel matches when every plane that takes part has the compare bit.
  uint8_t match = 0xFF;
  for (unsigned p = 0; p < 4; p++) {
    // Planes with a clear GR07 bit are left out, so GR07 = 0 answers 0xFF whatever the latches
    // hold.
    if ((gr_[7] >> p) & 1) {
      uint8_t want = ((gr_[2] >> p) & 1) ? 0xFF : 0x00;
      match &= static_cast<uint8_t>(~(latches_[p] ^ want));
    }
  }
  return match;
}

// Merges the CPU byte with the latches of the last read, which a write does not reload; the caller
// must read the target first if masked bits are to survive.
void GraphicsChip::legacyWriteByte(uint32_t offset, uint8_t value) {
  unsigned planes = sr_[2] & 0x0F;
  uint32_t at = offset;
  if (sr_[4] & 0x08) {
    planes &= 1u << (offset & 3);
    at = offset & ~3u;
  } else if ((sr_[4] & 0x04) == 0) {
    planes &= (offset & 1) ? 0x0A : 0x05;
    at = offset & ~1u;
  }
  at &= PlaneSize - 1;
  if (planes == 0) return;

  unsigned mode = gr_[5] & 3;
  unsigned function = (gr_[3] >> 3) & 3;
  uint8_t rotated = RotateRight(value, gr_[3] & 7);
  uint8_t bitMask = gr_[8];
  if (mode == 3) {
    bitMask &= rotated;
  }
  for (unsigned p = 0; p < 4; p++) {
    if (!((planes >> p) & 1)) continue;
    uint8_t setReset = ((gr_[0] >> p) & 1) ? 0xFF : 0x00;
    uint8_t data = 0;
    switch (mode) {
      case 0: data = ((gr_[1] >> p) & 1) ? setReset : rotated; break;
      // Copies the latch whole, past the logic function and bit mask, so one read and one write
      // move a byte in every enabled plane.
      case 1: planes_[p][at] = latches_[p]; continue;
      case 2: data = ((value >> p) & 1) ? 0xFF : 0x00; break;
      default: data = setReset; break;
    }
    uint8_t latch = latches_[p];
    switch (function) {
      case 1: data &= latch; break;
      case 2: data |= latch; break;
      case 3: data ^= latch; break;
      default: break;
    }
    // Mask bits that are 0 keep the latch: data 0xFF, mask 0x0F and latch 0xA0 store 0xAF.
    planes_[p][at] = static_cast<uint8_t>((data & bitMask) | (latch & ~bitMask));
  }
}

bool GraphicsChip::legacyMemoryRead(uint32_t address, unsigned width, uint32_t& value) {
  if (!vgaDecodeEnabled() || (misc_ & 0x02) == 0) return false;
  bool any = false;
  value = 0;
  for (unsigned i = 0; i < width && i < 4; i++) {
    uint32_t offset = 0;
    uint8_t byte = 0xFF;
    // Bytes are decoded one by one, so a word at 0xAFFFF under map 1 gets 0xFF for its upper byte.
    // The latches end up holding the last byte decoded.
    if (planeAddress(address + i, offset)) {
      byte = legacyReadByte(offset);
      any = true;
    }
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return any;
}

bool GraphicsChip::legacyMemoryWrite(uint32_t address, unsigned width, uint32_t value) {
  if (!vgaDecodeEnabled() || (misc_ & 0x02) == 0) return false;
  bool any = false;
  for (unsigned i = 0; i < width && i < 4; i++) {
    uint32_t offset = 0;
    if (planeAddress(address + i, offset)) {
      legacyWriteByte(offset, static_cast<uint8_t>(value >> (8 * i)));
      any = true;
    }
  }
  return any;
}

}  // namespace board
