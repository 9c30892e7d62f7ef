#include "board/pci/PciBus.h"

namespace board {

PciFunction* PciBus::function(uint8_t device, uint8_t function) const {
  auto it = functions_.find(static_cast<uint8_t>((device << 3) | function));
  return it == functions_.end() ? nullptr : it->second;
}

PciFunction* PciBus::route(uint8_t self, uint8_t bus, uint8_t device, uint8_t fn) const {
  if (bus == self) return function(device, fn);
  for (const auto& [devfn, f] : functions_) {
    (void)devfn;
    PciBus* secondary = f->secondaryBus();
    if (secondary && f->forwardsBus(bus)) {
      return secondary->route(f->byte(0x19), bus, device, fn);
    }
  }
  return nullptr;
}

bool PciBus::memoryRead(uint32_t address, unsigned width, uint32_t& value) const {
  for (const auto& [devfn, f] : functions_) {
    (void)devfn;
    if (f->memoryRead(address, width, value)) return true;
  }
  return false;
}

bool PciBus::memoryWrite(uint32_t address, unsigned width, uint32_t value) const {
  for (const auto& [devfn, f] : functions_) {
    (void)devfn;
    if (f->memoryWrite(address, width, value)) return true;
  }
  return false;
}

bool PciBus::ioRead(uint16_t port, unsigned width, uint32_t& value) const {
  for (const auto& [devfn, f] : functions_) {
    (void)devfn;
    if (f->ioRead(port, width, value)) return true;
  }
  return false;
}

bool PciBus::ioWrite(uint16_t port, unsigned width, uint32_t value) const {
  for (const auto& [devfn, f] : functions_) {
    (void)devfn;
    if (f->ioWrite(port, width, value)) return true;
  }
  return false;
}

PciFunction* PciRootComplex::find(uint8_t bus, uint8_t device, uint8_t function) const {
  if (auto it = roots_.find(bus); it != roots_.end()) return it->second.function(device, function);
  for (const auto& [number, root] : roots_) {
    if (PciFunction* f = root.route(number, bus, device, function)) return f;
  }
  return nullptr;
}

uint32_t PciRootComplex::configRead(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset,
                                    unsigned width) {
  PciFunction* f = find(bus, device, function);
  return f ? f->configRead(offset, width) : AllOnes(width);
}

void PciRootComplex::configWrite(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset,
                                 unsigned width, uint32_t value) {
  if (PciFunction* f = find(bus, device, function)) f->configWrite(offset, width, value);
}

bool PciRootComplex::memoryRead(uint32_t address, unsigned width, uint32_t& value) {
  for (auto& [number, root] : roots_) {
    (void)number;
    if (root.memoryRead(address, width, value)) return true;
  }
  return false;
}

bool PciRootComplex::memoryWrite(uint32_t address, unsigned width, uint32_t value) {
  for (auto& [number, root] : roots_) {
    (void)number;
    if (root.memoryWrite(address, width, value)) return true;
  }
  return false;
}

bool PciRootComplex::ioRead(uint16_t port, unsigned width, uint32_t& value) {
  for (auto& [number, root] : roots_) {
    (void)number;
    if (root.ioRead(port, width, value)) return true;
  }
  return false;
}

bool PciRootComplex::ioWrite(uint16_t port, unsigned width, uint32_t value) {
  for (auto& [number, root] : roots_) {
    (void)number;
    if (root.ioWrite(port, width, value)) return true;
  }
  return false;
}

}  // namespace board
