/*
 * Runs a procedure for the board's application processors by calling it in a plain loop. The
 * table's functions are given no board object, so they find the board through
 * VirtualBoard::current() and pass on to its MpServices or its processor set. While a procedure
 * runs, the current processor index is all that tells it which processor it is on.
 */
#include "board/pei/MpServices.h"

#include "board/VirtualBoard.h"

namespace board {
namespace {

constexpr EFI_STATUS NotStarted = 0x80000013u;

EFI_STATUS EFIAPI StartupAllAps(const EFI_PEI_SERVICES**, EFI_PEI_MP_SERVICES_PPI*,
                                EFI_AP_PROCEDURE procedure, BOOLEAN, UINTN, void* argument) {
  return VirtualBoard::current()->mp().startupAllAps(procedure, argument);
}

EFI_STATUS EFIAPI GetNumberOfProcessors(const EFI_PEI_SERVICES**, EFI_PEI_MP_SERVICES_PPI*,
                                        UINTN* count, UINTN* enabled) {
  if (!count || !enabled) return EFI_INVALID_PARAMETER;
  *count = *enabled = VirtualBoard::current()->processors().count();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Unused() { return EFI_UNSUPPORTED; }

}  // namespace

MpServices::MpServices(Arena32& arena) : ppi_(arena.make<EFI_PEI_MP_SERVICES_PPI>()) {
  ppi_->GetNumberOfProcessors = GetNumberOfProcessors;
  ppi_->GetProcessorInfo = Unused;
  ppi_->StartupAllAPs = StartupAllAps;
  ppi_->StartupThisAP = Unused;
  ppi_->SwitchBSP = Unused;
  ppi_->EnableDisableAP = Unused;
  ppi_->WhoAmI = Unused;
}

// Each application processor runs the procedure in turn; the board is single-threaded, and the
// boot processor's call returns only when all have finished, as with a timeout of 0.
EFI_STATUS MpServices::startupAllAps(EFI_AP_PROCEDURE procedure, void* argument) {
  // A status given to setFailure wins over the argument checks, and no procedure runs.
  if (failure_ != EFI_SUCCESS) return failure_;
  if (!procedure) return EFI_INVALID_PARAMETER;
  Processors& cpus = VirtualBoard::current()->processors();
  // The loop below skips processor 0, so a count of 1 leaves nothing to start.
  if (cpus.count() < 2) return NotStarted;
  unsigned caller = cpus.current();
  for (unsigned ap = 1; ap < cpus.count(); ap++) {
    cpus.setCurrent(ap);
    procedure(argument);
  }
  // With 4 processors the procedure has run as 1, 2 and 3; without this line the caller would go
  // on as 3.
  cpus.setCurrent(caller);
  return EFI_SUCCESS;
}

}  // namespace board
