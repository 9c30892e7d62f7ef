#include "ModuleEntry.h"

#include "PciConfig.h"
#include "PointerTable.h"
#include "SectionHandlerTable.h"
#include "../pcipath/VideoDevice.h"

// The start-up order is a contract with the platform: the pointer table and the ACPI timer must
// exist before anything touches PCI or waits, and the decoder is registered before any module
// can look for it.
extern "C" EFI_STATUS EFIAPI QelEarlyVideoPeimEntry(EFI_PEI_FILE_HANDLE FileHandle,
                                                    CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  (VOID) PeiServices;
  PointerTableStartup();
  EnsureAcpiTimerBase();
  RegisterLzmaSectionHandler();
  BringUpVideo();
  return EFI_SUCCESS;
}
