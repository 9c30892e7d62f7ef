#include "FrameBufferBase.h"

#include "../platform/BaseLib.h"
#include "../platform/ModuleGuids.h"
#include "../platform/PeiServicesLib.h"
#include "../platform/PlatformServices.h"

// One record is enough: a second failed set says nothing new, and the HOB space is small.
static VOID MarkFrameBufferUnusable(UINT32 ValueReadBack) {
  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServices();
  if (FindGuidHob(&FrameBufferUnusableGuid) == nullptr) {
    VOID *Hob = nullptr;
    if (!EFI_ERROR(PeiCreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION,
                                sizeof(EFI_HOB_GUID_TYPE) + sizeof(FrameBufferUnusableRecord), &Hob)) &&
        Hob != nullptr) {
      EFI_HOB_GUID_TYPE *GuidHob = (EFI_HOB_GUID_TYPE *)Hob;
      CopyGuid(&GuidHob->Name, &FrameBufferUnusableGuid);
      FrameBufferUnusableRecord *Record = (FrameBufferUnusableRecord *)GuidHobData(GuidHob);
      Record->ValueReadBack = ValueReadBack;
      Record->Reserved = 0;
    }
  }
  PeiReportStatusCode(FRAME_BUFFER_UNUSABLE_TYPE, FRAME_BUFFER_UNUSABLE_VALUE, nullptr);
}

BOOLEAN SetFrameBufferBase(UINT32 Base) {
  PcdDatabaseSet32(PCD_FRAME_BUFFER_BASE, Base);
  UINT32 ReadBack = PcdDatabaseGet32(PCD_FRAME_BUFFER_BASE);
  if (ReadBack == Base) {
    return TRUE;
  }
  MarkFrameBufferUnusable(ReadBack);
  return FALSE;
}

BOOLEAN FrameBufferRangeDrawable(UINT32 Base, UINT32 Bytes) {
  return Base != 0 && (Bytes == 0 || Base <= 0xFFFFFFFFu - (Bytes - 1));
}

BOOLEAN FrameBufferUsable(UINT32 Base, UINT32 Bytes) {
  return FrameBufferRangeDrawable(Base, Bytes) && FindGuidHob(&FrameBufferUnusableGuid) == nullptr;
}
