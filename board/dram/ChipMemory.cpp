/*
 * Reduces offsets with a mask of size_ - 1, then splits them into a page number and a place in
 * that page; a null page pointer stands for 64 KiB of zeros. Reads leave such pages null, and
 * writes allocate one through takePage only for a nonzero value.
 */
#include "board/dram/ChipMemory.h"

#include <algorithm>
#include <cstring>

namespace board {
namespace {

uint64_t FloorPowerOfTwo(uint64_t value) {
  // Comparing with value / 2 keeps the shift from overflowing. For 100 MiB, p stops at 64 MiB, as
  // 64 exceeds 50.
  uint64_t p = uint64_t{1} << 20;
  while (p <= value / 2) p <<= 1;
  return p;
}

}  // namespace

ChipMemory::ChipMemory(uint64_t size) : size_(FloorPowerOfTwo(size)) {
  pages_.resize(static_cast<size_t>((size_ + PageSize - 1) / PageSize));
}

uint8_t ChipMemory::readByte(uint64_t offset) const {
  offset &= size_ - 1;
  const auto& page = pages_[offset >> PageBits];
  return page ? (*page)[offset & (PageSize - 1)] : 0;
}

// Replaces whatever page is there, so callers check for null first; the offset must already be
// reduced below size_.
ChipMemory::Page* ChipMemory::takePage(uint64_t at) {
  auto& page = pages_[at >> PageBits];
  page = std::make_unique<Page>();
  page->fill(0);
  return page.get();
}

void ChipMemory::writeByte(uint64_t offset, uint8_t value) {
  offset &= size_ - 1;
  Page* page = pages_[offset >> PageBits].get();
  if (!page) {
    if (value == 0) return;
    page = takePage(offset);
  }
  (*page)[offset & (PageSize - 1)] = value;
}

// An aligned 32-bit access stays inside one page and aliases as a whole, so it is taken whole.
uint32_t ChipMemory::read(uint64_t offset, unsigned width) const {
  if (width == 4 && (offset & 3) == 0) return readWord(offset);
  uint32_t value = 0;
  for (unsigned i = 0; i < width && i < 4; i++) {
    value |= static_cast<uint32_t>(readByte(offset + i)) << (8 * i);
  }
  return value;
}

void ChipMemory::write(uint64_t offset, unsigned width, uint32_t value) {
  if (width == 4 && (offset & 3) == 0) {
    writeWord(offset, value);
    return;
  }
  for (unsigned i = 0; i < width && i < 4; i++) {
    writeByte(offset + i, static_cast<uint8_t>(value >> (8 * i)));
  }
}

void ChipMemory::copyOut(uint64_t offset, uint8_t* out, size_t length) const {
  while (length > 0) {
    uint64_t at = offset & (size_ - 1);
    uint64_t inPage = at & (PageSize - 1);
    size_t run = static_cast<size_t>(std::min<uint64_t>(length, PageSize - inPage));
    const auto& page = pages_[at >> PageBits];
    if (page) {
      std::memcpy(out, page->data() + inPage, run);
    } else {
      std::memset(out, 0, run);
    }
    out += run;
    // May equal size_ after the last page; the mask in the next pass turns that into 0.
    offset = at + run;
    length -= run;
  }
}

}  // namespace board
