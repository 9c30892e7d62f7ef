#include "board/core/Bus.h"

namespace board {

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
}

const MemoryBus::Range* MemoryBus::find(uint32_t address) const {
  for (const Range& r : ranges_) {
    if (address >= r.base && static_cast<uint64_t>(address) - r.base < r.size) return &r;
  }
  return nullptr;
}

uint32_t MemoryBus::read(uint32_t address, unsigned width) {
  uint32_t value = 0;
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

const uint8_t* MemoryBus::map(uint32_t address, uint32_t length) {
  if (length == 0) return nullptr;
  const Range* r = find(address);
  if (!r) return nullptr;
  uint64_t end = static_cast<uint64_t>(address) + length;
  if (end > r->base + r->size) return nullptr;
  return r->device->map(address, length);
}

}  // namespace board
