// Thin calls through the PEI services table and the platform PCD database. No pointer is kept
// between calls: each use locates what it needs anew.
#pragma once

#include "../qelpi/QelPiHob.h"
#include "../qelpi/QelPiPpis.h"
#include "BuildSettings.h"

EFI_STATUS PeiLocatePpi(CONST EFI_PEI_SERVICES **PeiServices, CONST EFI_GUID *Guid, VOID **Ppi);
EFI_STATUS PeiInstallPpi(CONST EFI_PEI_SERVICES **PeiServices, CONST EFI_PEI_PPI_DESCRIPTOR *Ppi);
EFI_STATUS PeiNotifyPpi(CONST EFI_PEI_SERVICES **PeiServices,
                        CONST EFI_PEI_NOTIFY_DESCRIPTOR *Notify);
EFI_STATUS PeiCreateHob(CONST EFI_PEI_SERVICES **PeiServices, UINT16 Type, UINT16 Length,
                        VOID **Hob);
EFI_STATUS PeiAllocatePool(CONST EFI_PEI_SERVICES **PeiServices, UINTN Size, VOID **Buffer);

// One status code through the current PEI services' ReportStatusCode, instance 0, with this
// module's file GUID as the caller. Nothing when no services table or no ReportStatusCode entry
// is reachable: a report is never what stops the boot.
VOID PeiReportStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                         CONST EFI_STATUS_CODE_DATA *Data);
// The same with Text as its EFI_STATUS_CODE_STRING_DATA (ASCII). The text need only live for the
// call: whoever keeps it copies it.
VOID PeiReportStatusCodeString(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                               CONST CHAR8 *Text);

// A new GUID-extension HOB of the given name with DataLength zeroed data bytes: its data, or null
// when the foundation has no room for it.
VOID *CreateGuidHobData(CONST EFI_GUID *Name, UINT16 DataLength);

// First GUID-extension HOB of the given name in the current HOB list, or null.
EFI_HOB_GUID_TYPE *FindGuidHob(CONST EFI_GUID *Name);
// The next GUID-extension HOB of the given name after Hob, or null: with FindGuidHob, every HOB
// of one name in turn.
EFI_HOB_GUID_TYPE *FindNextGuidHob(EFI_HOB_GUID_TYPE *Hob, CONST EFI_GUID *Name);
// The HOB after Hob in the list, or null at the end of the list.
EFI_HOB_GENERIC_HEADER *NextHob(EFI_HOB_GENERIC_HEADER *Hob);
inline VOID *GuidHobData(EFI_HOB_GUID_TYPE *Hob) { return Hob + 1; }

// Platform configuration values. The PCD database is always present on this platform.
UINT8 PcdGet8(UINTN Token);
UINT32 PcdGet32(UINTN Token);
UINT64 PcdGet64(UINTN Token);
VOID PcdSet8(UINTN Token, UINT8 Value);
VOID PcdSet32(UINTN Token, UINT32 Value);

// The token numbers are the platform's: build settings (BuildSettings.h).
#define PCD_PLACEMENT_SELECTOR QEL_PCD_PLACEMENT_SELECTOR
#define PCD_SECOND_TEXT_ATTRIBUTE QEL_PCD_SECOND_TEXT_ATTRIBUTE
#define PCD_TEXT_ATTRIBUTE QEL_PCD_TEXT_ATTRIBUTE
#define PCD_FRAME_BUFFER_BASE QEL_PCD_FRAME_BUFFER_BASE
