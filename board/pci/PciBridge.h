#pragma once
// A PCI-to-PCI bridge (type 1 header) with its secondary bus. Configuration cycles cross it by its
// bus-number registers (PciBus::busFor); memory and I/O cycles only inside its open windows, with
// the matching command bit set; the legacy VGA ranges only with VGA enable in bridge control.
#include <array>
#include <cstdint>

#include "board/pci/PciBus.h"
#include "board/pci/PciFunction.h"

namespace board {

class PciBridge : public PciFunction {
 public:
  // Bridge-control bits.
  static constexpr uint8_t IsaEnable = 0x04;
  static constexpr uint8_t VgaEnable = 0x08;
  static constexpr uint8_t Vga16BitDecode = 0x10;
  static constexpr uint8_t SecondaryBusReset = 0x40;

  PciBridge(uint16_t vendorId, uint16_t deviceId, uint8_t revision, uint8_t headerType = 0x01);

  PciBus* secondaryBus() override { return &secondary_; }
  PciBus& secondary() { return secondary_; }

  // What the window registers decode now (a window is open when its base is not above its limit).
  uint32_t ioBase() const { return static_cast<uint32_t>(byte(0x1C) & 0xF0) << 8; }
  uint32_t ioLimit() const { return (static_cast<uint32_t>(byte(0x1D) & 0xF0) << 8) | 0xFFF; }
  uint32_t memoryBase() const { return static_cast<uint32_t>(word(0x20) & 0xFFF0) << 16; }
  uint32_t memoryLimit() const { return (static_cast<uint32_t>(word(0x22) & 0xFFF0) << 16) | 0xFFFFF; }
  uint64_t prefetchableBase() const;
  uint64_t prefetchableLimit() const;
  uint8_t bridgeControl() const { return byte(0x3E); }
  // Bridge control bit 6: the secondary bus is reset when it is set and stays in reset, with
  // nothing behind it answering, until it is cleared.
  bool holdsSecondaryInReset() const { return (bridgeControl() & SecondaryBusReset) != 0; }

  // Whether a cycle from the primary side is passed to the secondary bus; `span` narrowed to
  // the addresses the windows decide the same way.
  bool forwardsMemory(uint32_t address) const;
  bool forwardsIo(uint16_t port) const;
  bool forwardsMemory(uint32_t address, DecodeSpan& span) const;
  bool forwardsIo(uint16_t port, DecodeSpan& span) const;
  Decode decodeMemory(uint32_t address, DecodeSpan& span) const override;
  Decode decodeIo(uint16_t port, DecodeSpan& span) const override;

  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override;
  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override;
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) override;

  // The bridge and, as the reset propagates, everything behind it return to power-on state.
  void reset() override;

  // Power-on values of the I/O base (0x1C) and memory base (0x20) registers, which bridges differ
  // in (QEMU's start at 0xF0 and 0xFFF0, both windows closed); a reset returns them too.
  void setPowerOnWindowBases(uint8_t ioBase, uint16_t memoryBase);

 protected:
  void afterConfigWrite(uint16_t offset, unsigned width, uint32_t value) override;
  // Subclasses call this once their own power-on values are in place.
  void rememberPowerOnState() { powerOn_ = config_; }
  void resetSecondaryBus();

 private:
  // The route a cycle offered to this bridge takes from here.
  CycleRoute routeMemory(uint32_t address);
  CycleRoute routeIo(uint16_t port);

  PciBus secondary_;
  std::array<uint8_t, 4096> powerOn_{};
};

}  // namespace board
