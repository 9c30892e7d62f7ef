#include "board/pci/PciBridge.h"

namespace board {
namespace {

constexpr uint32_t LegacyVgaMemoryBase = 0xA0000;
constexpr uint32_t LegacyVgaMemoryEnd = 0xC0000;
constexpr uint16_t CommandIo = 0x01;
constexpr uint16_t CommandMemory = 0x02;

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
  DecodeSpan span(address);
  return forwardsMemory(address, span);
}

bool PciBridge::forwardsIo(uint16_t port) const {
  DecodeSpan span(port, 0xFFFF);
  return forwardsIo(port, span);
}

bool PciBridge::forwardsMemory(uint32_t address, DecodeSpan& span) const {
  (void)address;  // the span compares it
  if ((command() & CommandMemory) == 0) return false;
  if (memoryBase() <= memoryLimit() && span.compare(memoryBase(), memoryLimit())) return true;
  if (prefetchableBase() <= prefetchableLimit() &&
      span.compare(prefetchableBase(), prefetchableLimit())) {
    return true;
  }
  return (bridgeControl() & VgaEnable) != 0 && span.compare(LegacyVgaMemoryBase, LegacyVgaMemoryEnd - 1);
}

bool PciBridge::forwardsIo(uint16_t port, DecodeSpan& span) const {
  if ((command() & CommandIo) == 0) return false;
  // VGA aliases and the ISA rule repeat every 1 KiB block; a route holds inside one block.
  uint32_t block = port & ~0x3FFu;
  if (bridgeControl() & (VgaEnable | IsaEnable)) span.compare(block, block + 0x3FF);
  if (bridgeControl() & VgaEnable) {
    // Without 16-bit decode the bridge looks at address bits 0-9 only, so every alias of a
    // VGA port crosses it.
    uint32_t base = (bridgeControl() & Vga16BitDecode) ? 0 : block;
    if (span.compare(base + 0x3B0, base + 0x3BB) || span.compare(base + 0x3C0, base + 0x3DF)) return true;
  }
  if (ioBase() > ioLimit() || !span.compare(ioBase(), ioLimit())) return false;
  // ISA enable keeps the upper 768 bytes of every 1 KiB block on the primary side.
  return (bridgeControl() & IsaEnable) == 0 || span.compare(block, block + 0xFF);
}

Decode PciBridge::decodeMemory(uint32_t address, DecodeSpan& span) const {
  if (!forwardsMemory(address, span)) return Decode::Ignore;
  return holdsSecondaryInReset() ? Decode::EndHere : Decode::Forward;
}

Decode PciBridge::decodeIo(uint16_t port, DecodeSpan& span) const {
  if (!forwardsIo(port, span)) return Decode::Ignore;
  return holdsSecondaryInReset() ? Decode::EndHere : Decode::Forward;
}

// Asked directly, the bridge takes the cycle along the route the root complex would give it from
// here: a forwarded cycle that nobody on the secondary bus claims ends in a master abort at the
// bridge (all ones, no further), and so does every cycle while the secondary bus is held in
// reset. Its decoders only ignore, forward or end a cycle, so it is never among its own offers.
bool PciBridge::memoryRead(uint32_t address, unsigned width, uint32_t& value) {
  return routeMemory(address).memoryRead(address, width, value);
}

bool PciBridge::memoryWrite(uint32_t address, unsigned width, uint32_t value) {
  return routeMemory(address).memoryWrite(address, width, value);
}

bool PciBridge::ioRead(uint16_t port, unsigned width, uint32_t& value) {
  return routeIo(port).ioRead(port, width, value);
}

bool PciBridge::ioWrite(uint16_t port, unsigned width, uint32_t value) {
  return routeIo(port).ioWrite(port, width, value);
}

CycleRoute PciBridge::routeMemory(uint32_t address) {
  CycleRoute route;
  DecodeSpan span(address);
  PciBus::routeMemoryAt(this, address, route, span);
  return route;
}

CycleRoute PciBridge::routeIo(uint16_t port) {
  CycleRoute route;
  DecodeSpan span(port, 0xFFFF);
  PciBus::routeIoAt(this, port, route, span);
  return route;
}

void PciBridge::setPowerOnWindowBases(uint8_t ioBase, uint16_t memoryBase) {
  // The type nibbles are read-only: only the writable bits take the stated values.
  setByte(0x1C, static_cast<uint8_t>((byte(0x1C) & 0x0F) | (ioBase & 0xF0)));
  setByte(0x20, static_cast<uint8_t>(memoryBase & 0xF0));
  setByte(0x21, static_cast<uint8_t>(memoryBase >> 8));
  powerOn_[0x1C] = byte(0x1C);
  powerOn_[0x20] = byte(0x20);
  powerOn_[0x21] = byte(0x21);
}

void PciBridge::reset() {
  restoreConfiguration(powerOn_);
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
