#include "PeiServicesLib.h"

#include "Address32.h"
#include "BaseLib.h"
#include "ModuleGuids.h"
#include "PlatformServices.h"
#include "../qelpi/QelPiStatusCode.h"

// Asks for instance 0, the first PPI with this GUID, and passes null because no caller gets the
// descriptor.
EFI_STATUS PeiLocatePpi(CONST EFI_PEI_SERVICES **PeiServices, CONST EFI_GUID *Guid, VOID **Ppi) {
  return (*PeiServices)->LocatePpi(PeiServices, Guid, 0, nullptr, Ppi);
}

EFI_STATUS PeiInstallPpi(CONST EFI_PEI_SERVICES **PeiServices, CONST EFI_PEI_PPI_DESCRIPTOR *Ppi) {
  return (*PeiServices)->InstallPpi(PeiServices, Ppi);
}

EFI_STATUS PeiNotifyPpi(CONST EFI_PEI_SERVICES **PeiServices,
                        CONST EFI_PEI_NOTIFY_DESCRIPTOR *Notify) {
  return (*PeiServices)->NotifyPpi(PeiServices, Notify);
}

// Length covers the HOB header as well as the data behind it.
EFI_STATUS PeiCreateHob(CONST EFI_PEI_SERVICES **PeiServices, UINT16 Type, UINT16 Length,
                        VOID **Hob) {
  return (*PeiServices)->CreateHob(PeiServices, Type, Length, Hob);
}

EFI_STATUS PeiAllocatePool(CONST EFI_PEI_SERVICES **PeiServices, UINTN Size, VOID **Buffer) {
  return (*PeiServices)->AllocatePool(PeiServices, Size, Buffer);
}

VOID PeiReportStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                         CONST EFI_STATUS_CODE_DATA *Data) {
  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServices();
  // The tests run left to right, so each pointer is checked before the next one is read through
  // it.
  if (PeiServices == nullptr || *PeiServices == nullptr ||
      (*PeiServices)->ReportStatusCode == nullptr) {
    return;
  }
  (*PeiServices)->ReportStatusCode(PeiServices, Type, Value, 0, &QelEarlyVideoPeimFileGuid, Data);
}

VOID PeiReportStatusCodeString(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                               CONST CHAR8 *Text) {
  EFI_STATUS_CODE_STRING_DATA Data;
  Data.DataHeader.HeaderSize = (UINT16)sizeof(EFI_STATUS_CODE_DATA);
  Data.DataHeader.Size = (UINT16)(sizeof(EFI_STATUS_CODE_STRING_DATA) - sizeof(EFI_STATUS_CODE_DATA));
  CopyGuid(&Data.DataHeader.Type, &EfiStatusCodeDataTypeStringGuid);
  Data.StringType = EfiStringAscii;
  Data.String.Hii.Handle = 0;
  Data.String.Hii.Token = 0;
  Data.String.Ascii = Text;
  PeiReportStatusCode(Type, Value, &Data.DataHeader);
}

VOID *CreateGuidHobData(CONST EFI_GUID *Name, UINT16 DataLength) {
  VOID *Hob = nullptr;
  if (EFI_ERROR(PeiCreateHob(GetPeiServices(), EFI_HOB_TYPE_GUID_EXTENSION,
                             (UINT16)(sizeof(EFI_HOB_GUID_TYPE) + DataLength), &Hob)) ||
      Hob == nullptr) {
    return nullptr;
  }
  EFI_HOB_GUID_TYPE *GuidHob = (EFI_HOB_GUID_TYPE *)Hob;
  CopyGuid(&GuidHob->Name, Name);
  return ZeroMem(GuidHobData(GuidHob), DataLength);
}

EFI_HOB_GENERIC_HEADER *NextHob(EFI_HOB_GENERIC_HEADER *Hob) {
  // A zero length would walk in place forever; treat it like the end of the list.
  if (Hob->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Hob->HobLength == 0) {
    return nullptr;
  }
  // HobLength includes the header, so the step is counted in bytes from the start of this HOB.
  return (EFI_HOB_GENERIC_HEADER *)((UINT8 *)Hob + Hob->HobLength);
}

// The search includes Hob itself and accepts null. The type is tested before Name is read, because
// other HOB types hold different fields there.
static EFI_HOB_GUID_TYPE *FindGuidHobFrom(EFI_HOB_GENERIC_HEADER *Hob, CONST EFI_GUID *Name) {
  for (; Hob != nullptr; Hob = NextHob(Hob)) {
    if (Hob->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
        CompareGuid(&((EFI_HOB_GUID_TYPE *)Hob)->Name, Name)) {
      return (EFI_HOB_GUID_TYPE *)Hob;
    }
  }
  return nullptr;
}

EFI_HOB_GUID_TYPE *FindGuidHob(CONST EFI_GUID *Name) {
  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServices();
  // If the service leaves this null, the search ends at once and returns null.
  VOID *List = nullptr;
  (*PeiServices)->GetHobList(PeiServices, &List);
  return FindGuidHobFrom((EFI_HOB_GENERIC_HEADER *)List, Name);
}

EFI_HOB_GUID_TYPE *FindNextGuidHob(EFI_HOB_GUID_TYPE *Hob, CONST EFI_GUID *Name) {
  // Starts one HOB further on; starting at Hob would find the same one again.
  return FindGuidHobFrom(NextHob(&Hob->Header), Name);
}

// Entry indexes the PPI's function table. The result is a bare address, so each caller must pair
// its index with the matching function type: the compiler cannot detect a mismatch.
static UINT32 PcdFunction(UINTN Entry) {
  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServices();
  VOID *Ppi = nullptr;
  PeiLocatePpi(PeiServices, &PcdPpiGuid, &Ppi);
  return ((CONST PCD_PPI *)Ppi)->Function[Entry];
}

UINT8 PcdGet8(UINTN Token) {
  return FunctionFrom<PCD_PPI_GET8_FUNCTION>(PcdFunction(PCD_PPI_GET8))(Token);
}

UINT32 PcdGet32(UINTN Token) {
  return FunctionFrom<PCD_PPI_GET32_FUNCTION>(PcdFunction(PCD_PPI_GET32))(Token);
}

UINT64 PcdGet64(UINTN Token) {
  return FunctionFrom<PCD_PPI_GET64_FUNCTION>(PcdFunction(PCD_PPI_GET64))(Token);
}

VOID PcdSet8(UINTN Token, UINT8 Value) {
  FunctionFrom<PCD_PPI_SET8_FUNCTION>(PcdFunction(PCD_PPI_SET8))(Token, Value);
}

VOID PcdSet32(UINTN Token, UINT32 Value) {
  FunctionFrom<PCD_PPI_SET32_FUNCTION>(PcdFunction(PCD_PPI_SET32))(Token, Value);
}
