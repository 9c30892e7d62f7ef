#pragma once
// One PCI bus segment and the root complex that owns the root buses. Configuration cycles are
// routed by the bridges' bus-number registers; memory and I/O cycles that no host device claims
// are offered to the functions of the root buses, which forward them as their hardware does.
#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "board/core/Bus.h"
#include "board/pci/CycleRoute.h"
#include "board/pci/PciFunction.h"

namespace board {

class PciBus {
 public:
  void attach(uint8_t device, uint8_t function, PciFunction* f) {
    uint8_t devfn = static_cast<uint8_t>((device << 3) | function);
    functions_[devfn] = f;
    slots_[devfn] = f;
    f->joinTree(generation_);
    if (generation_) generation_->moveOn();
  }
  // The bus and everything attached below it now count their changes in `generation` (the tree
  // it is part of; null while it is in none).
  void joinTree(PciConfigurationGeneration* generation) {
    generation_ = generation;
    for (const auto& [devfn, f] : functions_) {
      (void)devfn;
      f->joinTree(generation);
    }
  }
  PciFunction* function(uint8_t device, uint8_t function) const {
    return slots_[static_cast<uint8_t>((device << 3) | function)];
  }
  const std::map<uint8_t, PciFunction*>& functions() const { return functions_; }

  // The bus a configuration cycle for `bus` ends on, starting at this bus numbered `self`; null
  // when no bridge forwards it.
  const PciBus* busFor(uint8_t self, uint8_t bus) const;
  // Adds to `route` the functions of this bus (and behind its bridges) that a cycle at the
  // span's address is offered to; true when the cycle ends on this bus.
  bool routeMemory(uint32_t address, CycleRoute& route, DecodeSpan& span) const;
  bool routeIo(uint16_t port, CycleRoute& route, DecodeSpan& span) const;
  // The same step for function `f` alone, as the walk takes it on reaching `f` (a bridge asked
  // directly routes itself so); true when the cycle ends at `f`.
  static bool routeMemoryAt(PciFunction* f, uint32_t address, CycleRoute& route, DecodeSpan& span);
  static bool routeIoAt(PciFunction* f, uint16_t port, CycleRoute& route, DecodeSpan& span);

 private:
  template <typename Address>
  static bool routeAt(PciFunction* f, Address address, CycleRoute& route, DecodeSpan& span,
                      Decode (PciFunction::*decode)(Address, DecodeSpan&) const,
                      bool (PciBus::*next)(Address, CycleRoute&, DecodeSpan&) const);
  template <typename Address>
  bool routeCycle(Address address, CycleRoute& route, DecodeSpan& span,
                  Decode (PciFunction::*decode)(Address, DecodeSpan&) const,
                  bool (PciBus::*next)(Address, CycleRoute&, DecodeSpan&) const) const;

  std::map<uint8_t, PciFunction*> functions_;
  std::array<PciFunction*, 256> slots_{};
  PciConfigurationGeneration* generation_ = nullptr;
};

class PciRootComplex : public MemoryDevice, public IoDevice {
 public:
  PciRootComplex() = default;
  // Its buses and functions hold the address of its generation.
  PciRootComplex(const PciRootComplex&) = delete;
  PciRootComplex& operator=(const PciRootComplex&) = delete;

  PciBus& rootBus(uint8_t number) {
    generation_.moveOn();
    PciBus& bus = roots_[number];
    bus.joinTree(&generation_);
    return bus;
  }
  // Moved on by every change in this tree that can change a route.
  uint64_t configurationGeneration() const { return generation_.value(); }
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

  // The route a memory or I/O cycle takes now, decided again only when the configuration has
  // changed or the address lies outside the last route's span.
  const CycleRoute& memoryRoute(uint32_t address) const;
  const CycleRoute& ioRoute(uint16_t port) const;
  // Where the memory route at `address` leads to one function that owns the cycle outright, it
  // narrows `window` to the route's span and notes the generation; false otherwise.
  bool directMemory(uint32_t address, DirectMemoryWindow& window) const;

 private:
  // The buses a configuration cycle for one bus number may end on, one per root bus at most.
  struct BusRoute {
    uint64_t generation = 0;
    std::vector<const PciBus*> buses;
  };
  const std::vector<const PciBus*>& busesFor(uint8_t bus) const;
  template <typename Address>
  const CycleRoute& decide(CycleRoute& route, Address address, uint64_t last,
                           bool (PciBus::*walk)(Address, CycleRoute&, DecodeSpan&) const) const;

  PciConfigurationGeneration generation_;
  std::map<uint8_t, PciBus> roots_;
  mutable CycleRoute memoryRoute_;
  mutable CycleRoute ioRoute_;
  mutable std::array<BusRoute, 256> busRoutes_;
  std::vector<std::unique_ptr<PciFunction>> owned_;
};

}  // namespace board
