#include "board/pci/PciFunction.h"

#include "board/pci/PciBus.h"

namespace board {

PciFunction::PciFunction(uint16_t vendorId, uint16_t deviceId, uint32_t classCode, uint8_t revision,
                         uint8_t headerType) {
  setDword(0x00, static_cast<uint32_t>(vendorId) | (static_cast<uint32_t>(deviceId) << 16));
  setDword(0x08, (classCode << 8) | revision);
  config_[0x0E] = headerType;
  // Command register: I/O, memory, bus master, and the usual low control bits.
  setWritable(0x04, 2, 0x0547);
  setWritable(0x0C, 1, 0xFF);  // cache line size
  setWritable(0x3C, 1, 0xFF);  // interrupt line
}

void PciFunction::setDword(uint16_t offset, uint32_t value) {
  for (unsigned i = 0; i < 4; i++) config_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  configurationChanged();
}

void PciFunction::setWritable(uint16_t offset, unsigned width, uint32_t mask) {
  for (unsigned i = 0; i < width; i++) writable_[offset + i] = static_cast<uint8_t>(mask >> (8 * i));
}

uint32_t PciFunction::configRead(uint16_t offset, unsigned width) {
  uint32_t value = 0;
  for (unsigned i = 0; i < width; i++) {
    value |= static_cast<uint32_t>(config_[(offset + i) & 0xFFF]) << (8 * i);
  }
  return value;
}

void PciFunction::configWrite(uint16_t offset, unsigned width, uint32_t value) {
  for (unsigned i = 0; i < width; i++) {
    uint16_t at = (offset + i) & 0xFFF;
    uint8_t mask = writable_[at];
    uint8_t incoming = static_cast<uint8_t>(value >> (8 * i));
    config_[at] = static_cast<uint8_t>((config_[at] & ~mask) | (incoming & mask));
  }
  // Every write counts, even one that changes no bit: telling which registers routes read would
  // be a second copy of the decoders.
  configurationChanged();
  afterConfigWrite(offset, width, value);
}

bool PciFunction::memoryRead(uint32_t, unsigned, uint32_t&) { return false; }
bool PciFunction::memoryWrite(uint32_t, unsigned, uint32_t) { return false; }
bool PciFunction::ioRead(uint16_t, unsigned, uint32_t&) { return false; }
bool PciFunction::ioWrite(uint16_t, unsigned, uint32_t) { return false; }

// While bridge control bit 6 holds the secondary bus in reset, nothing behind it answers.
bool PciFunction::forwardsBus(uint8_t bus) const {
  if ((config_[0x0E] & 0x7F) != 0x01) return false;
  if (config_[0x3E] & 0x40) return false;
  uint8_t secondary = config_[0x19];
  uint8_t subordinate = config_[0x1A];
  return secondary != 0 && bus >= secondary && bus <= subordinate;
}

void PciFunction::joinTree(PciConfigurationGeneration* generation) {
  generation_ = generation;
  if (PciBus* secondary = secondaryBus()) secondary->joinTree(generation);
}

}  // namespace board
