/*
 * Works out which bus or functions a PCI cycle reaches. Configuration cycles follow the bridges'
 * bus-number ranges down to at most one bus per root; memory and I/O cycles walk the functions and
 * gather offers into a route until something ends the cycle. One pair of templates serves both
 * address spaces, taking the decoder and the recursive step as member pointers. The root complex
 * caches the bus lists and the last route of each kind against its generation, so a change that
 * can alter a route must move the generation on.
 */
#include "board/pci/PciBus.h"

namespace board {

// A bus does not store its own number, so the caller passes it; below a bridge it is that bridge's
// register 0x19. With secondary 0x0F and subordinate 0x10, a search for 0x10 recurses with self
// 0x0F and continues through the next bridge. The first bridge whose range covers the number
// decides: if nothing below has it, the result is null and later siblings are not asked.
const PciBus* PciBus::busFor(uint8_t self, uint8_t bus) const {
  if (bus == self) return this;
  for (const auto& [devfn, f] : functions_) {
    (void)devfn;
    PciBus* secondary = f->secondaryBus();
    if (secondary && f->forwardsBus(bus)) return secondary->busFor(f->byte(0x19), bus);
  }
  return nullptr;
}

// A bridge that forwards the cycle ends the walk on its bus whatever its secondary bus does with
// it (nobody there: a master abort at the bridge).
template <typename Address>
bool PciBus::routeAt(PciFunction* f, Address address, CycleRoute& route, DecodeSpan& span,
                     Decode (PciFunction::*decode)(Address, DecodeSpan&) const,
                     bool (PciBus::*next)(Address, CycleRoute&, DecodeSpan&) const) {
  // The decoder may narrow the span even when it ignores the cycle, since a function that would
  // answer elsewhere also limits where the route can be reused.
  switch ((f->*decode)(address, span)) {
    case Decode::Ignore:
      return false;
    case Decode::Offer:
      // An offered function can still refuse when the cycle runs, so the walk goes on to gather
      // others.
      route.offers.push_back(f);
      return false;
    case Decode::Claim:
      route.offers.push_back(f);
      return true;
    case Decode::Forward:
      if (PciBus* secondary = f->secondaryBus()) (secondary->*next)(address, route, span);
      route.endsAtBridge = true;
      return true;
    case Decode::EndHere:
      route.endsAtBridge = true;
      return true;
  }
  return false;
}

// Functions are asked in device order, until one ends the cycle.
template <typename Address>
bool PciBus::routeCycle(Address address, CycleRoute& route, DecodeSpan& span,
                        Decode (PciFunction::*decode)(Address, DecodeSpan&) const,
                        bool (PciBus::*next)(Address, CycleRoute&, DecodeSpan&) const) const {
  for (const auto& [devfn, f] : functions_) {
    (void)devfn;
    if (routeAt(f, address, route, span, decode, next)) return true;
  }
  return false;
}

bool PciBus::routeMemory(uint32_t address, CycleRoute& route, DecodeSpan& span) const {
  return routeCycle<uint32_t>(address, route, span, &PciFunction::decodeMemory, &PciBus::routeMemory);
}

bool PciBus::routeIo(uint16_t port, CycleRoute& route, DecodeSpan& span) const {
  return routeCycle<uint16_t>(port, route, span, &PciFunction::decodeIo, &PciBus::routeIo);
}

bool PciBus::routeMemoryAt(PciFunction* f, uint32_t address, CycleRoute& route, DecodeSpan& span) {
  return routeAt<uint32_t>(f, address, route, span, &PciFunction::decodeMemory, &PciBus::routeMemory);
}

bool PciBus::routeIoAt(PciFunction* f, uint16_t port, CycleRoute& route, DecodeSpan& span) {
  return routeAt<uint16_t>(f, port, route, span, &PciFunction::decodeIo, &PciBus::routeIo);
}

// A bus number of a root bus is that bus; any other is looked for behind each root bus in turn.
const std::vector<const PciBus*>& PciRootComplex::busesFor(uint8_t bus) const {
  // An empty list is cached like a full one, so probing a missing bus number costs one search per
  // generation.
  BusRoute& route = busRoutes_[bus];
  uint64_t generation = generation_.value();
  if (route.generation == generation) return route.buses;
  route.generation = generation;
  route.buses.clear();
  // A root bus wins its number even if a bridge under another root has it in its range.
  if (auto it = roots_.find(bus); it != roots_.end()) {
    route.buses.push_back(&it->second);
  } else {
    for (const auto& [number, root] : roots_) {
      if (const PciBus* reached = root.busFor(number, bus)) route.buses.push_back(reached);
    }
  }
  return route.buses;
}

// Buses under different roots can share a number; the lowest-numbered root whose bus has a
// function in that slot answers.
PciFunction* PciRootComplex::find(uint8_t bus, uint8_t device, uint8_t function) const {
  for (const PciBus* reached : busesFor(bus)) {
    if (PciFunction* f = reached->function(device, function)) return f;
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

// Narrowing by the decoders leaves a span of addresses with the same outcome, stored for reuse.
// The result refers to the one cached route of its kind, so the next decision of that kind
// overwrites it.
template <typename Address>
const CycleRoute& PciRootComplex::decide(CycleRoute& route, Address address, uint64_t last,
                                         bool (PciBus::*walk)(Address, CycleRoute&, DecodeSpan&) const) const {
  if (route.holds(address, generation_.value())) return route;
  route.generation = generation_.value();
  route.offers.clear();
  route.endsAtBridge = false;
  DecodeSpan span(address, last);
  for (const auto& [number, root] : roots_) {
    (void)number;
    // Unless a root bus ends the cycle, offers from several roots add up in one route, in root
    // order.
    if ((root.*walk)(address, route, span)) break;
  }
  route.first = span.first();
  route.last = span.last();
  return route;
}

const CycleRoute& PciRootComplex::memoryRoute(uint32_t address) const {
  return decide<uint32_t>(memoryRoute_, address, 0xFFFFFFFFu, &PciBus::routeMemory);
}

const CycleRoute& PciRootComplex::ioRoute(uint16_t port) const {
  return decide<uint16_t>(ioRoute_, port, 0xFFFF, &PciBus::routeIo);
}

// With no offer there is no storage to reach, and with two or more the taker is settled only by
// running the cycle. The window is narrowed before the function is asked, so it may have changed
// even when the result is false.
bool PciRootComplex::directMemory(uint32_t address, DirectMemoryWindow& window) const {
  const CycleRoute& route = memoryRoute(address);
  if (route.offers.size() != 1) return false;
  window.narrow(route.first, route.last);
  window.pciGeneration = route.generation;
  return window.valid && route.offers.front()->directMemory(address, window);
}

// A cycle that nobody on its route takes, with no bridge to end it, is left to the host bus,
// which ends it in a master abort as well.
bool PciRootComplex::memoryRead(uint32_t address, unsigned width, uint32_t& value) {
  return memoryRoute(address).memoryRead(address, width, value);
}

bool PciRootComplex::memoryWrite(uint32_t address, unsigned width, uint32_t value) {
  return memoryRoute(address).memoryWrite(address, width, value);
}

bool PciRootComplex::ioRead(uint16_t port, unsigned width, uint32_t& value) {
  return ioRoute(port).ioRead(port, width, value);
}

bool PciRootComplex::ioWrite(uint16_t port, unsigned width, uint32_t value) {
  return ioRoute(port).ioWrite(port, width, value);
}

}  // namespace board
