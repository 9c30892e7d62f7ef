/*
 * Routes port and memory cycles to the first attached device or range that fits, then to the
 * fallback, and answers reads nobody takes with ones. Port devices are asked in turn, while memory
 * goes through a range lookup whose last answer is cached. Attaching a range drops that cache and
 * the direct window.
 */
#include "board/core/Bus.h"

#include "board/core/DecodeSpan.h"

namespace board {

// Width 4 is handled apart because shifting a 32-bit value by 32 is undefined; width 2 gives
// 0xFFFF.
uint32_t AllOnes(unsigned width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

uint32_t IoBus::read(uint16_t port, unsigned width) {
  uint32_t value = 0;
  for (IoDevice* d : devices_) {
    if (d->ioRead(port, width, value)) return value & AllOnes(width);
  }
  if (fallback_ && fallback_->ioRead(port, width, value)) return value & AllOnes(width);
  return AllOnes(width);
}

void IoBus::write(uint16_t port, unsigned width, uint32_t value) {
  value &= AllOnes(width);
  for (IoDevice* d : devices_) {
    if (d->ioWrite(port, width, value)) return;
  }
  if (fallback_) fallback_->ioWrite(port, width, value);
}

void MemoryBus::attach(uint32_t base, uint64_t size, MemoryDevice* device) {
  ranges_.push_back(Range{base, size, device});
  // The cached pointer may dangle once the vector grows, and a cached miss may now be covered by
  // the new range.
  last_ = LastFind{};
  direct_ = DirectMemoryWindow{};
}

// The first range holding the address, as attached; the span is narrowed by every range looked
// at, so that it holds the same answer throughout.
const MemoryBus::Range* MemoryBus::lookup(uint32_t address) const {
  DecodeSpan span(address);
  const Range* found = nullptr;
  for (const Range& r : ranges_) {
    // An empty range has no last address; base + size - 1 would fall below its base.
    if (r.size == 0) continue;
    if (span.compare(r.base, uint64_t{r.base} + r.size - 1)) {
      found = &r;
      break;
    }
  }
  last_ = LastFind{span.first(), span.last(), found};
  return found;
}

uint32_t MemoryBus::read(uint32_t address, unsigned width) {
  uint32_t value = 0;
  // If the range's device declines, the cycle goes to the fallback, not to a later overlapping
  // range.
  if (const Range* r = find(address); r && r->device->memoryRead(address, width, value)) {
    return value & AllOnes(width);
  }
  if (fallback_ && fallback_->memoryRead(address, width, value)) return value & AllOnes(width);
  return AllOnes(width);
}

void MemoryBus::write(uint32_t address, unsigned width, uint32_t value) {
  value &= AllOnes(width);
  if (const Range* r = find(address); r && r->device->memoryWrite(address, width, value)) return;
  if (fallback_) fallback_->memoryWrite(address, width, value);
}

bool MemoryBus::leavesToFallback(uint32_t address, DirectMemoryWindow& window) const {
  if (find(address) != nullptr) return false;
  // find() has just left last_ describing the gap around this address, so it must run before the
  // narrowing.
  window.narrow(last_.first, last_.last);
  return true;
}

const uint8_t* MemoryBus::map(uint32_t address, uint32_t length) {
  if (length == 0) return nullptr;
  const Range* r = find(address);
  if (!r) return nullptr;
  uint64_t end = static_cast<uint64_t>(address) + length;
  // The sum is 64-bit, so a range ending at 4 GiB does not wrap to 0; a request running past its
  // range is refused whole.
  if (end > r->base + r->size) return nullptr;
  return r->device->map(address, length);
}

}  // namespace board
