#include "FrameBufferBase.h"

#include "../platform/BaseLib.h"
#include "../platform/DebugLog.h"
#include "../platform/ModuleGuids.h"
#include "../platform/PeiServicesLib.h"
#include "../platform/PlatformServices.h"
#include "GraphicsHandoff.h"
#include "VideoDevice.h"

// One record is enough: a second failed set says nothing new, and the HOB space is small. The
// status code is reported once, when the record is made: the module's own checkpoint listener
// draws every error code, and a character drawn with a fixed placement sets the base again, so a
// report on every failed set would call itself until the stack ran out. Without HOB space the
// failure is not reported at all, for the same reason.
static VOID MarkFrameBufferUnusable(UINT32 ValueReadBack) {
  if (FindGuidHob(&FrameBufferUnusableGuid) != nullptr) {
    return;
  }
  // A hand-off of a base that did not hold would send the next phase to the wrong place.
  RetireGraphicsHandoff();
  FrameBufferUnusableRecord *Record = (FrameBufferUnusableRecord *)CreateGuidHobData(
      &FrameBufferUnusableGuid, sizeof(FrameBufferUnusableRecord));
  if (Record == nullptr) {
    return;
  }
  Record->ValueReadBack = ValueReadBack;
  QEL_LOG(LOG_ERRORS, "video: frame-buffer base token kept %8, nothing is drawn%e",
      ValueReadBack, FRAME_BUFFER_UNUSABLE_TYPE, FRAME_BUFFER_UNUSABLE_VALUE);
  PeiReportStatusCode(FRAME_BUFFER_UNUSABLE_TYPE, FRAME_BUFFER_UNUSABLE_VALUE, nullptr);
}

static BOOLEAN OverlapsSystemMemory(UINT64 Start, UINT64 End) {
  CONST EFI_PEI_SERVICES **PeiServices = GetPeiServices();
  VOID *List = nullptr;
  (*PeiServices)->GetHobList(PeiServices, &List);
  for (EFI_HOB_GENERIC_HEADER *Hob = (EFI_HOB_GENERIC_HEADER *)List; Hob != nullptr; Hob = NextHob(Hob)) {
    if (Hob->HobType != EFI_HOB_TYPE_RESOURCE_DESCRIPTOR ||
        Hob->HobLength < sizeof(EFI_HOB_RESOURCE_DESCRIPTOR)) {
      continue;
    }
    CONST EFI_HOB_RESOURCE_DESCRIPTOR *Resource = (CONST EFI_HOB_RESOURCE_DESCRIPTOR *)Hob;
    if (Resource->ResourceType != EFI_RESOURCE_SYSTEM_MEMORY || Resource->ResourceLength == 0) {
      continue;
    }
    // A descriptor that runs past 2^64 is taken to end there.
    UINT64 ResourceEnd = Resource->PhysicalStart + Resource->ResourceLength;
    if (ResourceEnd < Resource->PhysicalStart) {
      ResourceEnd = ~(UINT64)0;
    }
    if (Resource->PhysicalStart < End && Start < ResourceEnd) {
      return TRUE;
    }
  }
  return FALSE;
}

UINT8 FrameBufferBaseFaultOf(UINT32 Base) {
  UINT64 End = (UINT64)Base + FRAME_BUFFER_WINDOW_BYTES;
  if (Base == 0) {
    return FRAME_BUFFER_BASE_ZERO;
  }
  if ((Base & (FRAME_BUFFER_ALIGNMENT - 1)) != 0) {
    return FRAME_BUFFER_BASE_MISALIGNED;
  }
  if (End > 0x100000000ull) {
    return FRAME_BUFFER_BASE_PAST_4GIB;
  }
  if (OverlapsSystemMemory(Base, End)) {
    return FRAME_BUFFER_BASE_OVER_SYSTEM_MEMORY;
  }
  return FRAME_BUFFER_BASE_SOUND;
}

// The record is made before the report: the report reaches the module's checkpoint listener,
// whose characters refuse the same base again and must then find it and stay quiet. Without HOB
// space nothing is reported, for the same reason.
static VOID LogRefusedBase(UINT32 Base, UINT8 Fault) {
  EFI_HOB_GUID_TYPE *Hob = FindGuidHob(&FrameBufferBaseRefusedGuid);
  if (Hob != nullptr) {
    FrameBufferBaseRefusedRecord *Record = (FrameBufferBaseRefusedRecord *)GuidHobData(Hob);
    if (Record->Refusals != 0xFFFF) {
      Record->Refusals++;
    }
    return;
  }
  FrameBufferBaseRefusedRecord *Record = (FrameBufferBaseRefusedRecord *)CreateGuidHobData(
      &FrameBufferBaseRefusedGuid, sizeof(FrameBufferBaseRefusedRecord));
  if (Record == nullptr) {
    return;
  }
  Record->Base = Base;
  Record->Fault = Fault;
  Record->Reserved = 0;
  Record->Refusals = 1;
  QEL_LOG(LOG_ERRORS, "video: frame-buffer base %8 refused, fault %d, not used%e", Base, Fault,
      FRAME_BUFFER_BASE_REFUSED_TYPE, FRAME_BUFFER_BASE_REFUSED_VALUE);
  PeiReportStatusCode(FRAME_BUFFER_BASE_REFUSED_TYPE, FRAME_BUFFER_BASE_REFUSED_VALUE, nullptr);
}

BOOLEAN FrameBufferBaseSound(UINT32 Base) {
  UINT8 Fault = FrameBufferBaseFaultOf(Base);
  if (Fault == FRAME_BUFFER_BASE_SOUND) {
    return TRUE;
  }
  LogRefusedBase(Base, Fault);
  return FALSE;
}

BOOLEAN SetFrameBufferBase(UINT32 Base) {
  PcdDatabaseSet32(PCD_FRAME_BUFFER_BASE, Base);
  UINT32 ReadBack = PcdDatabaseGet32(PCD_FRAME_BUFFER_BASE);
  if (ReadBack == Base) {
    MoveGraphicsHandoff(Base);
    return TRUE;
  }
  MarkFrameBufferUnusable(ReadBack);
  return FALSE;
}

BOOLEAN FrameBufferRangeDrawable(UINT32 Base, UINT32 Bytes) {
  // Zero bytes is tested first because Bytes - 1 would wrap. Base 0xFF000000 with 0x01000000 bytes
  // passes, ending exactly at 0xFFFFFFFF; one byte more fails.
  return Base != 0 && (Bytes == 0 || Base <= 0xFFFFFFFFu - (Bytes - 1));
}

BOOLEAN FrameBufferUsable(UINT32 Base, UINT32 Bytes) {
  return !VideoDeviceAbsent() && FindGuidHob(&FrameBufferUnusableGuid) == nullptr &&
         FrameBufferBaseSound(Base) && FrameBufferRangeDrawable(Base, Bytes);
}
