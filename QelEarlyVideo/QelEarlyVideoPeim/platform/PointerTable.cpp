#include "PointerTable.h"

#include "Address32.h"
#include "BaseLib.h"
#include "ModuleGuids.h"
#include "PeiServicesLib.h"
#include "PlatformPointerTable.h"
#include "PlatformServices.h"

const EFI_PEI_NOTIFY_DESCRIPTOR MemoryDiscoveredNotifyDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
    (EFI_GUID *)&PeiMemoryDiscoveredPpiGuid, RelocatePointerTable};

const EFI_PEI_NOTIFY_DESCRIPTOR MpServicesNotifyDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
    (EFI_GUID *)&PeiMpServicesPpiGuid, PropagatePointerTable};

static EFI_HOB_GUID_TYPE *FindPointerTableHob(VOID) { return FindGuidHob(&PlatformPointerTableGuid); }

// A table pointer that is not the table would make every later lookup read garbage; the
// processor stops here instead. The table is always found by its name first, so this cannot
// trigger on this platform.
VOID ValidatePointerTable(VOID *Data) {
  if (Data == nullptr || AddressOf(Data) - sizeof(EFI_HOB_GUID_TYPE) == 0) {
    for (;;) {
      CpuPause();
    }
  }
  EFI_HOB_GUID_TYPE *Hob = (EFI_HOB_GUID_TYPE *)Data - 1;
  if (CompareGuid(&Hob->Name, &PlatformPointerTableGuid)) {
    return;
  }
  if (Hob->Header.HobLength == POINTER_TABLE_HOB_LENGTH) {
    return;
  }
  for (;;) {
    CpuPause();
  }
}

BOOLEAN IsLivePointerTable(UINT32 DataAddress) {
  for (EFI_HOB_GUID_TYPE *Hob = FindPointerTableHob(); Hob != nullptr;
       Hob = FindNextGuidHob(Hob, &PlatformPointerTableGuid)) {
    // The record must also be long enough to hold every slot that is read from it.
    if (Hob->Header.HobLength >= POINTER_TABLE_HOB_LENGTH && AddressOf(GuidHobData(Hob)) == DataAddress) {
      return TRUE;
    }
  }
  return FALSE;
}

static VOID LoadMm7WithTable(VOID *Data) { WriteMm7((UINT64)AddressOf(Data)); }

EFI_STATUS PointerTableStartup(VOID) {
  EFI_HOB_GUID_TYPE *Hob = FindPointerTableHob();
  if (Hob != nullptr) {
    VOID *Data = GuidHobData(Hob);
    ValidatePointerTable(Data);
    LoadMm7WithTable(Data);
    return EFI_SUCCESS;
  }

  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServices();
  VOID *NewHob = nullptr;
  EFI_STATUS Status =
      PeiCreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, POINTER_TABLE_HOB_LENGTH, &NewHob);
  if (EFI_ERROR(Status) || NewHob == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Hob = (EFI_HOB_GUID_TYPE *)NewHob;
  CopyGuid(&Hob->Name, &PlatformPointerTableGuid);
  VOID *Data = GuidHobData(Hob);
  ZeroMem(Data, sizeof(PlatformPointerTable));
  PeiNotifyPpi(PeiServices, &MemoryDiscoveredNotifyDescriptor);
  LoadMm7WithTable(Data);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RelocatePointerTable(EFI_PEI_SERVICES **PeiServices,
                                       EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, VOID *Ppi) {
  (VOID) PeiServices;
  (VOID) NotifyDescriptor;
  (VOID) Ppi;
  EFI_HOB_GUID_TYPE *Hob = FindPointerTableHob();
  if (Hob == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PlatformPointerTable *Table = (PlatformPointerTable *)GuidHobData(Hob);
  ValidatePointerTable(Table);
  LoadMm7WithTable(Table);

  for (UINTN Slot = 0; Slot < POINTER_TABLE_SLOT_COUNT; Slot++) {
    if (Table->Slot[Slot] != 0) {
      Table->Slot[Slot] = ReadUnaligned32(&Table->RelocationArea[POINTER_TABLE_RELOCATION_STEP * Slot]);
    }
  }

  // The services pointer of the notification may be stale once memory moved; the IDT's is not.
  CONST EFI_PEI_SERVICES **Services = GetPeiServices();
  VOID *MpServices = nullptr;
  if (!EFI_ERROR(PeiLocatePpi(Services, &PeiMpServicesPpiGuid, &MpServices))) {
    PropagatePointerTable((EFI_PEI_SERVICES **)Services, nullptr, MpServices);
  } else {
    PeiNotifyPpi(Services, &MpServicesNotifyDescriptor);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PropagatePointerTable(EFI_PEI_SERVICES **PeiServices,
                                        EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, VOID *Ppi) {
  (VOID) NotifyDescriptor;
  // The value lives in this frame; StartupAllAPs returns only when every processor has read it.
  UINT64 TableRegister = ReadMm7();
  EFI_PEI_MP_SERVICES_PPI *MpServices = (EFI_PEI_MP_SERVICES_PPI *)Ppi;
  return MpServices->StartupAllAPs((CONST EFI_PEI_SERVICES **)PeiServices, MpServices,
                                   LoadPointerTableRegister, FALSE, 0, &TableRegister);
}

VOID EFIAPI LoadPointerTableRegister(VOID *Value) { WriteMm7(*(CONST UINT64 *)Value); }
