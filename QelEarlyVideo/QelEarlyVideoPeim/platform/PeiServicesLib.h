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

// Platform configuration values, through the platform PCD database PPI by local token number
// (named apart from PcdLib's PcdGet8 and friends, which AutoGen.h brings in under EDK2). The PCD
// database is always present on this platform.
UINT8 PcdDatabaseGet8(UINTN Token);
UINT32 PcdDatabaseGet32(UINTN Token);
UINT64 PcdDatabaseGet64(UINTN Token);
VOID PcdDatabaseSet8(UINTN Token, UINT8 Value);
VOID PcdDatabaseSet32(UINTN Token, UINT32 Value);

// The token numbers are the platform's. Under EDK2 the platform build assigns them and AutoGen.h
// gives them as _PCD_TOKEN_<Name> for the PCDs the INF lists; in the module's own builds they are
// build settings (BuildSettings.h).
#ifdef QEL_EDK2_BUILD
#if !defined(_PCD_TOKEN_PcdQelPlacementSelector) || \
    !defined(_PCD_TOKEN_PcdQelSecondTextAttribute) || !defined(_PCD_TOKEN_PcdQelTextAttribute) || \
    !defined(_PCD_TOKEN_PcdQelFrameBufferBase)
#error "QelEarlyVideoPeim.inf must list the four PcdQel* PCDs of QelEarlyVideo.dec under [Pcd]"
#endif
// A DynamicEx PCD's token is its token-space number, not a local token number of the database.
#if defined(_PCD_TOKEN_gQelEarlyVideoTokenSpaceGuid_PcdQelPlacementSelector) || \
    defined(_PCD_TOKEN_gQelEarlyVideoTokenSpaceGuid_PcdQelSecondTextAttribute) || \
    defined(_PCD_TOKEN_gQelEarlyVideoTokenSpaceGuid_PcdQelTextAttribute) || \
    defined(_PCD_TOKEN_gQelEarlyVideoTokenSpaceGuid_PcdQelFrameBufferBase)
#error "declare the PcdQel* PCDs in the platform DSC as Dynamic (PcdsDynamicDefault), not DynamicEx"
#endif
#define PCD_PLACEMENT_SELECTOR _PCD_TOKEN_PcdQelPlacementSelector
#define PCD_SECOND_TEXT_ATTRIBUTE _PCD_TOKEN_PcdQelSecondTextAttribute
#define PCD_TEXT_ATTRIBUTE _PCD_TOKEN_PcdQelTextAttribute
#define PCD_FRAME_BUFFER_BASE _PCD_TOKEN_PcdQelFrameBufferBase
#else
#define PCD_PLACEMENT_SELECTOR QEL_PCD_PLACEMENT_SELECTOR
#define PCD_SECOND_TEXT_ATTRIBUTE QEL_PCD_SECOND_TEXT_ATTRIBUTE
#define PCD_TEXT_ATTRIBUTE QEL_PCD_TEXT_ATTRIBUTE
#define PCD_FRAME_BUFFER_BASE QEL_PCD_FRAME_BUFFER_BASE
#endif
