#pragma once
// Configuration mechanism 1: the address register at 0xCF8 and the data window 0xCFC-0xCFF.
#include "board/core/Bus.h"
#include "board/pci/PciBus.h"

namespace board {

class ConfigMechanism : public IoDevice {
 public:
  explicit ConfigMechanism(PciRootComplex& pci) : pci_(pci) {}
  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override;
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) override;
  uint32_t address() const { return address_; }

 private:
  struct Target {
    uint8_t bus, device, function;
    uint16_t offset;
  };
  Target target(uint16_t port) const;
  PciRootComplex& pci_;
  uint32_t address_ = 0;
};

// Memory-mapped configuration space (ECAM): one 4 KiB page per function.
class Ecam : public MemoryDevice {
 public:
  static constexpr uint32_t Base = 0xE0000000u;
  static constexpr uint32_t Size = 0x10000000u;
  explicit Ecam(PciRootComplex& pci) : pci_(pci) {}
  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override;

 private:
  PciRootComplex& pci_;
};

}  // namespace board
