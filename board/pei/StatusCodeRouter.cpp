/*
 * Keeps the status-code listeners and calls them for each report. Modules join and leave through
 * the PPI filled in by the constructor; its plain functions carry no object pointer, so they look
 * up the current board's router on each call.
 */
#include "board/pei/StatusCodeRouter.h"

#include <algorithm>

#include "board/VirtualBoard.h"

namespace board {
namespace {

EFI_STATUS EFIAPI Register(EFI_PEI_RSC_HANDLER_CALLBACK callback) {
  return VirtualBoard::current()->statusCodes().registerCallback(callback);
}
EFI_STATUS EFIAPI Unregister(EFI_PEI_RSC_HANDLER_CALLBACK callback) {
  return VirtualBoard::current()->statusCodes().unregisterCallback(callback);
}

constexpr EFI_STATUS AlreadyStarted = 0x80000014u;

}  // namespace

StatusCodeRouter::StatusCodeRouter(Arena32& arena) : ppi_(arena.make<EFI_PEI_RSC_HANDLER_PPI>()) {
  ppi_->Register = Register;
  ppi_->Unregister = Unregister;
}

EFI_STATUS StatusCodeRouter::registerCallback(EFI_PEI_RSC_HANDLER_CALLBACK callback) {
  // A forced failure comes before the other checks and leaves the list unchanged.
  if (registerFailure_ != EFI_SUCCESS) return registerFailure_;
  if (!callback) return EFI_INVALID_PARAMETER;
  // A callback listed twice would get each code twice, and unregisterCallback() would remove only
  // one entry.
  if (std::find(callbacks_.begin(), callbacks_.end(), callback) != callbacks_.end()) {
    return AlreadyStarted;
  }
  if (callbacks_.size() >= Capacity) return EFI_OUT_OF_RESOURCES;
  callbacks_.push_back(callback);
  return EFI_SUCCESS;
}

EFI_STATUS StatusCodeRouter::unregisterCallback(EFI_PEI_RSC_HANDLER_CALLBACK callback) {
  if (!callback) return EFI_INVALID_PARAMETER;
  auto it = std::find(callbacks_.begin(), callbacks_.end(), callback);
  if (it == callbacks_.end()) return EFI_NOT_FOUND;
  callbacks_.erase(it);
  return EFI_SUCCESS;
}

void StatusCodeRouter::report(const EFI_PEI_SERVICES** services, EFI_STATUS_CODE_TYPE type,
                              EFI_STATUS_CODE_VALUE value, uint32_t instance,
                              const EFI_GUID* caller, const EFI_STATUS_CODE_DATA* data) {
  // Iterating over a copy lets a listener register or unregister during delivery without
  // invalidating the loop. One removed midway is still called for this code; one added waits for
  // the next.
  std::vector<EFI_PEI_RSC_HANDLER_CALLBACK> listeners = callbacks_;
  for (EFI_PEI_RSC_HANDLER_CALLBACK callback : listeners) {
    callback(services, type, value, instance, caller, data);
  }
}

}  // namespace board
