#pragma once
// One PCI bus segment and the root complex that owns the root buses. Configuration cycles are
// routed by the bridges' bus-number registers; memory and I/O cycles that no host device claims
// are offered to the functions of the root buses, which forward them as their hardware does.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "board/core/Bus.h"
#include "board/pci/PciFunction.h"

namespace board {

class PciBus {
 public:
  void attach(uint8_t device, uint8_t function, PciFunction* f) {
    functions_[static_cast<uint8_t>((device << 3) | function)] = f;
  }
  PciFunction* function(uint8_t device, uint8_t function) const;
  const std::map<uint8_t, PciFunction*>& functions() const { return functions_; }

  // Route a configuration cycle for (bus, device, function) starting at this bus numbered `self`.
  PciFunction* route(uint8_t self, uint8_t bus, uint8_t device, uint8_t function) const;
  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) const;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) const;
  bool ioRead(uint16_t port, unsigned width, uint32_t& value) const;
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) const;

 private:
  std::map<uint8_t, PciFunction*> functions_;
};

class PciRootComplex : public MemoryDevice, public IoDevice {
 public:
  PciBus& rootBus(uint8_t number) { return roots_[number]; }
  // The function a configuration cycle reaches now, or null (the cycle reads all ones).
  PciFunction* find(uint8_t bus, uint8_t device, uint8_t function) const;
  uint32_t configRead(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, unsigned width);
  void configWrite(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, unsigned width,
                   uint32_t value);

  // Every function the board owns, kept alive here.
  template <typename T, typename... Args>
  T* own(Args&&... args) {
    auto f = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = f.get();
    owned_.push_back(std::move(f));
    return raw;
  }

  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override;
  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override;
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) override;

 private:
  std::map<uint8_t, PciBus> roots_;
  std::vector<std::unique_ptr<PciFunction>> owned_;
};

}  // namespace board
