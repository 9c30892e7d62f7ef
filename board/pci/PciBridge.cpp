#include "board/pci/PciBridge.h"

#include "board/core/Bus.h"

namespace board {
namespace {

constexpr uint32_t LegacyVgaMemoryBase = 0xA0000;
constexpr uint32_t LegacyVgaMemoryEnd = 0xC0000;
constexpr uint16_t CommandIo = 0x01;
constexpr uint16_t CommandMemory = 0x02;

bool IsLegacyVgaPort(uint16_t port) {
  return (port >= 0x3B0 && port <= 0x3BB) || (port >= 0x3C0 && port <= 0x3DF);
}

}  // namespace

PciBridge::PciBridge(uint16_t vendorId, uint16_t deviceId, uint8_t revision, uint8_t headerType)
    : PciFunction(vendorId, deviceId, 0x060400, revision, headerType) {
  setWritable(0x18, 3, 0xFFFFFF);  // primary, secondary, subordinate bus
  // I/O base and limit: 4 KiB granularity, 16-bit decode (type nibble 0, read-only).
  setWritable(0x1C, 2, 0xF0F0);
  // Memory base and limit: 1 MiB granularity.
  setWritable(0x20, 4, 0xFFF0FFF0);
  // Prefetchable base and limit: 64-bit capable (type nibble 1, read-only), with upper halves.
  setWritable(0x24, 4, 0xFFF0FFF0);
  setByte(0x24, 0x01);
  setByte(0x26, 0x01);
  setWritable(0x28, 4, 0xFFFFFFFF);
  setWritable(0x2C, 4, 0xFFFFFFFF);
  // Bridge control: parity, SERR, ISA, VGA, VGA 16-bit, master abort mode, secondary bus reset.
  setWritable(0x3E, 1, 0x7F);
  rememberPowerOnState();
}

uint64_t PciBridge::prefetchableBase() const {
  return (static_cast<uint64_t>(dword(0x28)) << 32) | (static_cast<uint64_t>(word(0x24) & 0xFFF0) << 16);
}

uint64_t PciBridge::prefetchableLimit() const {
  return (static_cast<uint64_t>(dword(0x2C)) << 32) |
         (static_cast<uint64_t>(word(0x26) & 0xFFF0) << 16) | 0xFFFFF;
}

bool PciBridge::forwardsMemory(uint32_t address) const {
  if ((command() & CommandMemory) == 0) return false;
  if (memoryBase() <= memoryLimit() && address >= memoryBase() && address <= memoryLimit()) return true;
  if (prefetchableBase() <= prefetchableLimit() && address >= prefetchableBase() &&
      address <= prefetchableLimit()) {
    return true;
  }
  return (bridgeControl() & VgaEnable) != 0 && address >= LegacyVgaMemoryBase &&
         address < LegacyVgaMemoryEnd;
}

bool PciBridge::forwardsIo(uint16_t port) const {
  if ((command() & CommandIo) == 0) return false;
  if (bridgeControl() & VgaEnable) {
    // Without 16-bit decode the bridge looks at address bits 0-9 only, so every alias of a
    // VGA port crosses it.
    uint16_t decoded = (bridgeControl() & Vga16BitDecode) ? port : static_cast<uint16_t>(port & 0x3FF);
    if (IsLegacyVgaPort(decoded)) return true;
  }
  if (ioBase() > ioLimit() || port < ioBase() || port > ioLimit()) return false;
  // ISA enable keeps the upper 768 bytes of every 1 KiB block on the primary side.
  return (bridgeControl() & IsaEnable) == 0 || (port & 0x300) == 0;
}

// A forwarded cycle that nobody on the secondary bus claims ends there in a master abort: the
// bridge has taken it, so it reads all ones and goes no further. So does every cycle while the
// secondary bus is held in reset.
bool PciBridge::memoryRead(uint32_t address, unsigned width, uint32_t& value) {
  if (!forwardsMemory(address)) return false;
  if (holdsSecondaryInReset() || !secondary_.memoryRead(address, width, value)) value = AllOnes(width);
  return true;
}

bool PciBridge::memoryWrite(uint32_t address, unsigned width, uint32_t value) {
  if (!forwardsMemory(address)) return false;
  if (!holdsSecondaryInReset()) secondary_.memoryWrite(address, width, value);
  return true;
}

bool PciBridge::ioRead(uint16_t port, unsigned width, uint32_t& value) {
  if (!forwardsIo(port)) return false;
  if (holdsSecondaryInReset() || !secondary_.ioRead(port, width, value)) value = AllOnes(width);
  return true;
}

bool PciBridge::ioWrite(uint16_t port, unsigned width, uint32_t value) {
  if (!forwardsIo(port)) return false;
  if (!holdsSecondaryInReset()) secondary_.ioWrite(port, width, value);
  return true;
}

void PciBridge::reset() {
  config_ = powerOn_;
  resetSecondaryBus();
}

void PciBridge::resetSecondaryBus() {
  for (const auto& [devfn, f] : secondary_.functions()) {
    (void)devfn;
    f->reset();
  }
}

void PciBridge::afterConfigWrite(uint16_t offset, unsigned width, uint32_t value) {
  (void)value;
  if (offset <= 0x3E && offset + width > 0x3E && (bridgeControl() & SecondaryBusReset)) {
    resetSecondaryBus();
  }
}

}  // namespace board
