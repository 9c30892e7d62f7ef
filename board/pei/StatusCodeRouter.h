/*
 * Declares a bounded list of distinct listeners, the PPI through which modules change it, and the
 * delivery of codes to it.
 */
#pragma once
// The status-code router behind EFI_PEI_RSC_HANDLER_PPI.
#include <cstdint>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiPpis.h"
#include "board/core/Arena32.h"

namespace board {

class StatusCodeRouter {
 public:
  static constexpr size_t Capacity = 8;
  explicit StatusCodeRouter(Arena32& arena);
  EFI_PEI_RSC_HANDLER_PPI* ppi() const { return ppi_; }
  EFI_STATUS registerCallback(EFI_PEI_RSC_HANDLER_CALLBACK callback);
  EFI_STATUS unregisterCallback(EFI_PEI_RSC_HANDLER_CALLBACK callback);
  // Any status but EFI_SUCCESS makes later registrations fail with it, until EFI_SUCCESS is set
  // again; listeners already registered stay.
  void setRegisterFailure(EFI_STATUS status) { registerFailure_ = status; }
  size_t callbacks() const { return callbacks_.size(); }
  // Deliver one status code to every registered listener, in registration order.
  void report(const EFI_PEI_SERVICES** services, EFI_STATUS_CODE_TYPE type,
              EFI_STATUS_CODE_VALUE value, uint32_t instance, const EFI_GUID* caller,
              const EFI_STATUS_CODE_DATA* data);

 private:
  // Made in the constructor's arena, which must outlive the router's users.
  EFI_PEI_RSC_HANDLER_PPI* ppi_;
  std::vector<EFI_PEI_RSC_HANDLER_CALLBACK> callbacks_;
  EFI_STATUS registerFailure_ = EFI_SUCCESS;
};

}  // namespace board
