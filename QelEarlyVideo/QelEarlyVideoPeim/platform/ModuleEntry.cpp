#include "ModuleEntry.h"

#include "PciConfig.h"
#include "PointerTable.h"
#include "SectionHandlerTable.h"
#include "../bootscreen/BootScreenPolicy.h"
#include "../bootscreen/Checkpoint.h"
#include "../console/TextConsolePpi.h"
#include "../pcipath/VideoDevice.h"
#include "../qelpi/QelPiPpis.h"
#include "DebugLog.h"
#include "ModuleGuids.h"
#include "PeiServicesLib.h"

// The start-up order is a contract with the platform: the pointer table and the ACPI timer must
// exist before anything touches PCI or waits, and the decoder is registered before any module
// can look for it.
extern "C" EFI_STATUS EFIAPI QelEarlyVideoPeimEntry(EFI_PEI_FILE_HANDLE FileHandle,
                                                    CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  PointerTableStartup();
  EnsureAcpiTimerBase();
  RegisterLzmaSectionHandler();
  // The bring-up log and the graphics handoff take the result from here; without a device the
  // console below is installed all the same and draws nothing.
  VideoBringUpResult Video = BringUpVideo();
  (VOID) Video;
  EFI_STATUS Status = PeiInstallPpi(PeiServices, &TextConsolePpiDescriptor);
  if (EFI_ERROR(Status)) {
    QEL_LOG(LOG_ERRORS, "console: text console PPI not installed, status %8", Status);
  } else {
    QEL_LOG(LOG_PROGRESS, "console: text console PPI installed");
  }
  // The policy and the listener run whatever the installation gave: both look for the console
  // themselves and draw nothing without it.
  ApplyBootScreenPolicy(PeiServices);
  VOID *Ppi = nullptr;
  if (!EFI_ERROR(PeiLocatePpi(PeiServices, &PeiRscHandlerPpiGuid, &Ppi)) && Ppi != nullptr) {
    ((CONST EFI_PEI_RSC_HANDLER_PPI *)Ppi)->Register(CheckpointListener);
    QEL_LOG(LOG_PROGRESS, "checkpoints: listener registered");
  } else {
    QEL_LOG(LOG_PROGRESS, "checkpoints: no status-code router, none will be shown");
  }
  return Status;
}
