/*
 * Builds the platform object with the address of a four-entry function table inside it, through
 * which callers turn a register request into an ECAM address.
 */
#include "board/platform/RegisterAccessService.h"

#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformPointerTable.h"
#include "board/pci/ConfigMechanism.h"

namespace board {
namespace {

UINT32 EFIAPI MapRegister(RegisterAddressRequest* request) {
  // Zero is the answer to a request that cannot be mapped.
  if (!request || request->Kind != REGISTER_ADDRESS_REQUEST_KIND || request->Segment != 0) return 0;
  return Ecam::Base + (request->Address & 0x0FFFFFFFu);
}

UINT32 EFIAPI Unused(RegisterAddressRequest*) { return 0; }

}  // namespace

RegisterAccessService::RegisterAccessService(Arena32& arena)
    : object_(static_cast<uint8_t*>(arena.allocate(ObjectSize))) {
  auto* functions = static_cast<uint32_t*>(arena.allocate(4 * sizeof(uint32_t)));
  // Fills every entry first, so that a call through any other one returns 0 instead of jumping to
  // a stray address.
  for (unsigned i = 0; i < 4; i++) functions[i] = Address32(reinterpret_cast<const void*>(&Unused));
  functions[REGISTER_ACCESS_ADDRESS_ENTRY] = Address32(reinterpret_cast<const void*>(&MapRegister));
  uint32_t table = Address32(functions);
  // The field lies at an odd offset, hence memcpy instead of a 32-bit store.
  std::memcpy(object_ + REGISTER_ACCESS_OBJECT_TABLE_OFFSET, &table, sizeof table);
}

uint32_t RegisterAccessService::relocatedCopy(Arena32& arena) const {
  auto* copy = static_cast<uint8_t*>(arena.allocate(ObjectSize));
  // The copy holds the same table address, so both objects share one function table.
  std::memcpy(copy, object_, ObjectSize);
  return Address32(copy);
}

}  // namespace board
