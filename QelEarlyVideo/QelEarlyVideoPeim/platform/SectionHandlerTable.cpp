/*
 * Keeps a table of guided-section handlers in a GUID HOB and enters the module's LZMA decode and
 * info handlers in it. Registration first obtains the table, which is found in the HOB list or
 * created there, then reuses the entry that already carries the LZMA GUID or appends one. GUIDs
 * and handlers sit in parallel arrays, so one index ties them together, and Count bounds the
 * entries in use.
 */
#include "SectionHandlerTable.h"

#include "../bootscreen/LzmaSectionHandlers.h"
#include "Address32.h"
#include "BaseLib.h"
#include "ModuleGuids.h"
#include "PeiServicesLib.h"
#include "PlatformServices.h"

static VOID SetTablePointers(GuidedSectionHandlerTable *Table) {
  Table->GuidTable = AddressOf(&Table->Guid[0]);
  Table->DecodeTable = AddressOf(&Table->DecodeHandler[0]);
  Table->GetInfoTable = AddressOf(&Table->GetInfoHandler[0]);
}

// DataSize excludes the 24-byte HOB header: 16 bytes of data request 40. The sum must fit in 16
// bits, so DataSize may not exceed 65511.
static EFI_STATUS CreateGuidHob(CONST EFI_GUID *Name, UINT16 DataSize, VOID **Data) {
  VOID *Hob = nullptr;
  EFI_STATUS Status = PeiCreateHob(GetPeiServices(), EFI_HOB_TYPE_GUID_EXTENSION,
                                   (UINT16)(sizeof(EFI_HOB_GUID_TYPE) + DataSize), &Hob);
  if (EFI_ERROR(Status) || Hob == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyGuid(&((EFI_HOB_GUID_TYPE *)Hob)->Name, Name);
  *Data = GuidHobData((EFI_HOB_GUID_TYPE *)Hob);
  return EFI_SUCCESS;
}

EFI_STATUS GetSectionHandlerTable(GuidedSectionHandlerTable **Table) {
  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServices();
  VOID *List = nullptr;
  (*PeiServices)->GetHobList(PeiServices, &List);
  for (EFI_HOB_GENERIC_HEADER *Hob = (EFI_HOB_GENERIC_HEADER *)List; Hob != nullptr;
       Hob = NextHob(Hob)) {
    if (Hob->HobType != EFI_HOB_TYPE_GUID_EXTENSION ||
        !CompareGuid(&((EFI_HOB_GUID_TYPE *)Hob)->Name, &GuidedSectionHandlerTableGuid)) {
      continue;
    }
    GuidedSectionHandlerTable *Found =
        (GuidedSectionHandlerTable *)GuidHobData((EFI_HOB_GUID_TYPE *)Hob);
    // A HOB with the right name but another signature is passed over, and the search goes on.
    if (Found->Signature != SECTION_HANDLER_TABLE_SIGNATURE) {
      continue;
    }
    // The HOB list moves when permanent memory arrives; the pointers follow the data.
    if (Found->GuidTable != AddressOf(&Found->Guid[0])) {
      // The three pointers are set together, so a stale GuidTable stands for all of them.
      SetTablePointers(Found);
    }
    *Table = Found;
    return EFI_SUCCESS;
  }

  VOID *Data = nullptr;
  if (EFI_ERROR(CreateGuidHob(&GuidedSectionHandlerTableGuid, SECTION_HANDLER_TABLE_DATA_SIZE,
                              &Data))) {
    *Table = nullptr;
    return EFI_OUT_OF_RESOURCES;
  }
  GuidedSectionHandlerTable *Created = (GuidedSectionHandlerTable *)Data;
  Created->Signature = SECTION_HANDLER_TABLE_SIGNATURE;
  // The entry arrays are not initialised here; a zero Count keeps searches out of them.
  Created->Count = 0;
  SetTablePointers(Created);
  *Table = Created;
  return EFI_SUCCESS;
}

static VOID StoreLzmaHandlers(GuidedSectionHandlerTable *Table, UINT32 Entry) {
  Table->DecodeHandler[Entry] = FunctionAddressOf(&ExtractCompressedSection);
  Table->GetInfoHandler[Entry] = FunctionAddressOf(&GetCompressedSectionInfo);
}

EFI_STATUS RegisterLzmaSectionHandler(VOID) {
  GuidedSectionHandlerTable *Table = nullptr;
  EFI_STATUS Status = GetSectionHandlerTable(&Table);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A count above the capacity comes from a corrupt table; only the entries that exist are read.
  UINT32 Count = Table->Count;
  UINT32 Searched = Count < SECTION_HANDLER_CAPACITY ? Count : SECTION_HANDLER_CAPACITY;
  for (UINT32 Entry = 0; Entry < Searched; Entry++) {
    if (CompareGuid(&Table->Guid[Entry], &LzmaSectionGuid)) {
      // Overwriting in place keeps Count unchanged, and works even when the table is full.
      StoreLzmaHandlers(Table, Entry);
      return EFI_SUCCESS;
    }
  }
  if (Count >= SECTION_HANDLER_CAPACITY) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyGuid(&Table->Guid[Count], &LzmaSectionGuid);
  StoreLzmaHandlers(Table, Count);
  // Count grows after the entry is filled, so it never covers a half-written one.
  Table->Count = Count + 1;

  VOID *Record = nullptr;
  // Made for a new entry only; if it fails, the handlers stay registered and the result is still
  // success.
  if (!EFI_ERROR(CreateGuidHob(&LzmaSectionGuid, sizeof(EFI_GUID), &Record))) {
    CopyGuid((EFI_GUID *)Record, &LzmaSectionGuid);
  }
  return EFI_SUCCESS;
}
