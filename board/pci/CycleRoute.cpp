/*
 * Carries one cycle along a route already decided. Two templates hold the walk, for reads and for
 * writes, and the public methods just supply the address type and the PciFunction handler. Nothing
 * here checks holds(), so the route must be current when it is used.
 */
#include "board/pci/CycleRoute.h"

#include "board/core/Bus.h"
#include "board/pci/PciFunction.h"

namespace board {
namespace {

template <typename Address>
bool TakeRead(const CycleRoute& route, Address address, unsigned width, uint32_t& value,
              bool (PciFunction::*read)(Address, unsigned, uint32_t&)) {
  for (PciFunction* f : route.offers) {
    if ((f->*read)(address, width, value)) return true;
  }
  // Reached only when every offer declined, or there were none; without a bridge to end the cycle,
  // the caller gets false.
  if (route.endsAtBridge) value = AllOnes(width);
  return route.endsAtBridge;
}

template <typename Address>
bool TakeWrite(const CycleRoute& route, Address address, unsigned width, uint32_t value,
               bool (PciFunction::*write)(Address, unsigned, uint32_t)) {
  for (PciFunction* f : route.offers) {
    if ((f->*write)(address, width, value)) return true;
  }
  // A write that ends at the bridge is dropped yet reported as taken.
  return route.endsAtBridge;
}

}  // namespace

bool CycleRoute::memoryRead(uint32_t address, unsigned width, uint32_t& value) const {
  // Calls through this pointer are virtual, so each function's override runs.
  return TakeRead<uint32_t>(*this, address, width, value, &PciFunction::memoryRead);
}

bool CycleRoute::memoryWrite(uint32_t address, unsigned width, uint32_t value) const {
  return TakeWrite<uint32_t>(*this, address, width, value, &PciFunction::memoryWrite);
}

bool CycleRoute::ioRead(uint16_t port, unsigned width, uint32_t& value) const {
  return TakeRead<uint16_t>(*this, port, width, value, &PciFunction::ioRead);
}

bool CycleRoute::ioWrite(uint16_t port, unsigned width, uint32_t value) const {
  return TakeWrite<uint16_t>(*this, port, width, value, &PciFunction::ioWrite);
}

}  // namespace board
