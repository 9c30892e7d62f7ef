#include "Checkpoint.h"

#include "../console/TextConsolePpi.h"
#include "../pcipath/VideoDevice.h"
#include "../platform/ModuleGuids.h"
#include "../platform/PeiServicesLib.h"
#include "../platform/PlatformServices.h"

UINT8 CheckpointFor(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value) {
  // Severity and reserved bits above the low byte do not make a progress code anything else.
  if ((Type & EFI_STATUS_CODE_TYPE_MASK) != EFI_PROGRESS_CODE) {
    return (UINT8)Value;
  }
  for (CONST CheckpointEntry *Entry = CheckpointTable; Entry->Value != 0; Entry++) {
    if (Entry->Value == Value) {
      return Entry->Checkpoint;
    }
  }
  return 0;
}

EFI_STATUS EFIAPI CheckpointListener(CONST EFI_PEI_SERVICES **PeiServices,
                                     EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                     UINT32 Instance, CONST EFI_GUID *CallerId,
                                     CONST EFI_STATUS_CODE_DATA *Data) {
  UINT8 Checkpoint = CheckpointFor(Type, Value);
  if (Checkpoint != 0) {
    ShowCheckpoint(PeiServices, Checkpoint);
  }
  // The router must not treat a code that shows nothing as a failure of its listener.
  return EFI_SUCCESS;
}

static UINT8 HexDigit(UINT8 Nibble) {
  UINT8 Digit = (UINT8)(Nibble | 0x30);
  return Digit > 0x39 ? (UINT8)(Digit + 7) : Digit;
}

VOID ShowCheckpoint(CONST EFI_PEI_SERVICES **PeiServices, UINT8 Checkpoint) {
  // Read on every checkpoint: another module may have changed the colours since the last one.
  UINT8 Attribute = PcdDatabaseGet8(PCD_TEXT_ATTRIBUTE);
  RestoreVideoWindows();
  VOID *Ppi = nullptr;
  if (EFI_ERROR(PeiLocatePpi(PeiServices, &TextConsolePpiGuid, &Ppi)) || Ppi == nullptr) {
    // Without a console the platform gets no checkpoint at all, so that the screen, the port
    // and the checkpoint byte never disagree.
    return;
  }
  CONST TextConsolePpi *Console = (CONST TextConsolePpi *)Ppi;
  Console->PutChar(CHECKPOINT_COLUMN_HIGH, CHECKPOINT_ROW, Attribute,
                   HexDigit((UINT8)(Checkpoint >> 4)));
  Console->PutChar(CHECKPOINT_COLUMN_LOW, CHECKPOINT_ROW, Attribute,
                   HexDigit((UINT8)(Checkpoint & 0x0F)));
  MemoryWrite8(CHECKPOINT_BYTE_ADDRESS, Checkpoint);
  PortWrite8(CHECKPOINT_PORT, Checkpoint);
}
