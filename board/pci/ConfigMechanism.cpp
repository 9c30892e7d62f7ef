#include "board/pci/ConfigMechanism.h"

namespace board {

// The register a data-port cycle reaches under the current address: the port's low bits pick
// the byte within the addressed dword.
ConfigMechanism::Target ConfigMechanism::target(uint16_t port) const {
  return Target{static_cast<uint8_t>(address_ >> 16), static_cast<uint8_t>((address_ >> 11) & 0x1F),
                static_cast<uint8_t>((address_ >> 8) & 0x7),
                static_cast<uint16_t>((address_ & 0xFC) + (port - 0xCFC))};
}

// Only a 32-bit access to 0xCF8 reaches the address register; bits 0-1 read as zero. Data-port
// cycles become configuration cycles only while the enable bit (31) is set.
bool ConfigMechanism::ioRead(uint16_t port, unsigned width, uint32_t& value) {
  if (port == 0xCF8 && width == 4) {
    value = address_;
    return true;
  }
  if (port < 0xCFC || port > 0xCFF) return false;
  if ((address_ & 0x80000000u) == 0) {
    value = AllOnes(width);
    return true;
  }
  Target t = target(port);
  value = pci_.configRead(t.bus, t.device, t.function, t.offset, width);
  return true;
}

bool ConfigMechanism::ioWrite(uint16_t port, unsigned width, uint32_t value) {
  if (port == 0xCF8 && width == 4) {
    address_ = value & ~3u;
    return true;
  }
  if (port < 0xCFC || port > 0xCFF) return false;
  if ((address_ & 0x80000000u) == 0) return true;
  Target t = target(port);
  pci_.configWrite(t.bus, t.device, t.function, t.offset, width, value);
  return true;
}

bool Ecam::memoryRead(uint32_t address, unsigned width, uint32_t& value) {
  uint32_t offset = address - Base;
  value = pci_.configRead(static_cast<uint8_t>(offset >> 20), (offset >> 15) & 0x1F,
                          (offset >> 12) & 0x7, offset & 0xFFF, width);
  return true;
}

bool Ecam::memoryWrite(uint32_t address, unsigned width, uint32_t value) {
  uint32_t offset = address - Base;
  pci_.configWrite(static_cast<uint8_t>(offset >> 20), (offset >> 15) & 0x1F, (offset >> 12) & 0x7,
                   offset & 0xFFF, width, value);
  return true;
}

}  // namespace board
