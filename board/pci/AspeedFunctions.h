#pragma once
// The two functions of the ASPEED device: its PCI bridge (1A03:1150) and the graphics function
// behind it (1A03:2000). Both keep their subsystem identification behind a configuration unlock
// whose values are the build settings PciConfigUnlock and PciConfigLock.
#include <array>
#include <cstdint>

#include "board/pci/GraphicsDecodeTarget.h"
#include "board/pci/PciBridge.h"
#include "board/pci/PciFunction.h"

namespace board {

class AspeedBridge : public PciBridge {
 public:
  static constexpr uint16_t LockRegister = 0x40;
  static constexpr uint16_t SubsystemRegister = 0xC4;

  AspeedBridge();
  bool unlocked() const { return (byte(LockRegister) & 1) != 0; }
  uint32_t subsystemId() const { return dword(SubsystemRegister); }
  void reset() override;

 protected:
  void afterConfigWrite(uint16_t offset, unsigned width, uint32_t value) override;

};

class GraphicsFunction : public PciFunction {
 public:
  static constexpr uint32_t FrameBufferSize = 16u << 20;    // BAR0
  static constexpr uint32_t RegisterSpaceSize = 128u << 10;  // BAR1
  static constexpr uint32_t IoSize = 128;                    // BAR2
  static constexpr uint16_t LockRegister = 0x80;
  static constexpr uint16_t SubsystemRegister = 0x2C;

  explicit GraphicsFunction(uint8_t revision);

  // The chip behind the decoders. Until one is attached, cycles that reach the function read all
  // ones and writes are dropped.
  void setDecodeTarget(GraphicsDecodeTarget* target) {
    target_ = target;
    configurationChanged();  // routes that skip the function name the old target
  }
  GraphicsDecodeTarget* decodeTarget() const { return target_; }

  uint32_t frameBufferBase() const { return dword(0x10) & ~0xFu; }
  uint32_t registerBase() const { return dword(0x14) & ~0xFu; }
  uint32_t ioBarBase() const { return dword(0x18) & ~0x3u; }
  bool unlocked() const { return (byte(LockRegister) & 1) != 0; }
  uint32_t subsystemId() const { return dword(SubsystemRegister); }

  // Whether a memory cycle to `address` is taken by BAR0 or BAR1 now.
  bool decodesFrameBuffer(uint32_t address) const;
  bool decodesRegisterSpace(uint32_t address) const;

  // BARs are claimed whatever the chip does; the legacy VGA ranges are offered, since the chip's
  // own VGA enable decides whether it answers there.
  Decode decodeMemory(uint32_t address, DecodeSpan& span) const override;
  Decode decodeIo(uint16_t port, DecodeSpan& span) const override;
  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override;
  bool directMemory(uint32_t address, DirectMemoryWindow& window) override;
  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override;
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) override;
  void reset() override;

 protected:
  void afterConfigWrite(uint16_t offset, unsigned width, uint32_t value) override;

 private:
  bool memoryEnabled() const { return (command() & 0x02) != 0; }
  bool ioEnabled() const { return (command() & 0x01) != 0; }
  bool decodesIoBar(uint16_t port) const;

  GraphicsDecodeTarget* target_ = nullptr;
  std::array<uint8_t, 4096> powerOn_{};
};

}  // namespace board
