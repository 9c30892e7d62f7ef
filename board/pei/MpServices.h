/*
 * Pairs a PPI pointer, handed out by ppi(), with a status that starts as EFI_SUCCESS and that
 * setFailure overwrites; startupAllAps takes the procedure and its argument.
 */
#pragma once
// EFI_PEI_MP_SERVICES_PPI over the board's application processors.
#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiPpis.h"
#include "board/core/Arena32.h"

namespace board {

class MpServices {
 public:
  explicit MpServices(Arena32& arena);
  EFI_PEI_MP_SERVICES_PPI* ppi() const { return ppi_; }
  void setFailure(EFI_STATUS status) { failure_ = status; }
  EFI_STATUS startupAllAps(EFI_AP_PROCEDURE procedure, void* argument);

 private:
  EFI_PEI_MP_SERVICES_PPI* ppi_;
  EFI_STATUS failure_ = EFI_SUCCESS;
};

}  // namespace board
