#include "GraphicsHandoff.h"

#include "../mode/ModeProgramming.h"
#include "../platform/BaseLib.h"
#include "../platform/DebugLog.h"
#include "../platform/PeiServicesLib.h"
#include "../platform/PlatformServices.h"
#include "FrameBufferBase.h"

#if QEL_GRAPHICS_HANDOFF

static EFI_PEI_GRAPHICS_INFO_HOB *FindGraphicsInfo(VOID) {
  EFI_HOB_GUID_TYPE *Hob = FindGuidHob(&PeiGraphicsInfoHobGuid);
  return Hob == nullptr ? nullptr : (EFI_PEI_GRAPHICS_INFO_HOB *)GuidHobData(Hob);
}

// HOB lengths stay multiples of 8, as every HOB's must; the padding is zeroed with the data.
static VOID *CreateHandoffHob(CONST EFI_GUID *Name, UINT32 DataBytes) {
  return CreateGuidHobData(Name, (UINT16)((DataBytes + 7u) & ~7u));
}

static VOID RetireHob(VOID *Data) {
  ((EFI_HOB_GUID_TYPE *)Data - 1)->Header.HobType = EFI_HOB_TYPE_UNUSED;
}

VOID PublishGraphicsHandoff(CONST VideoDeviceContext *Context, CONST ModeDescriptor *Mode) {
  UINT32 Base = PcdGet32(PCD_FRAME_BUFFER_BASE);
  UINT32 Pitch = ModePitchBytes(Mode);
  UINT32 Size = Pitch * Mode->Height;
  if (!FrameBufferUsable(Base, Size)) {
    QEL_LOG(LOG_PROGRESS, "handoff: none, the frame buffer is unusable");
    return;
  }
  EFI_PEI_GRAPHICS_INFO_HOB *Info =
      (EFI_PEI_GRAPHICS_INFO_HOB *)CreateHandoffHob(&PeiGraphicsInfoHobGuid, sizeof *Info);
  EFI_PEI_GRAPHICS_DEVICE_INFO_HOB *Device = nullptr;
  if (Info != nullptr) {
    Device = (EFI_PEI_GRAPHICS_DEVICE_INFO_HOB *)CreateHandoffHob(&PeiGraphicsDeviceInfoHobGuid,
                                                               sizeof *Device);
  }
  if (Device == nullptr) {
    // Half a hand-off would describe a device nobody can find: none at all.
    if (Info != nullptr) {
      RetireHob(Info);
    }
    QEL_LOG(LOG_ERRORS, "handoff: none, no room for the graphics HOBs");
    return;
  }
  Info->FrameBufferBase = Base;
  Info->FrameBufferSize = Size;
  Info->GraphicsMode.Version = 0;
  Info->GraphicsMode.HorizontalResolution = Mode->Width;
  Info->GraphicsMode.VerticalResolution = Mode->Height;
  // The chip's 32-bit pixel as the display reads it: blue in byte 0, green, red, byte 3 unused.
  Info->GraphicsMode.PixelFormat = PixelBlueGreenRedReserved8BitPerColor;
  Info->GraphicsMode.PixelInformation.RedMask = 0x00FF0000u;
  Info->GraphicsMode.PixelInformation.GreenMask = 0x0000FF00u;
  Info->GraphicsMode.PixelInformation.BlueMask = 0x000000FFu;
  Info->GraphicsMode.PixelInformation.ReservedMask = 0xFF000000u;
  Info->GraphicsMode.PixelsPerScanLine = Pitch / ((Mode->BitsPerPixel + 7) / 8);

  Device->VendorId = Context->VendorId;
  Device->DeviceId = Context->DeviceId;
  // What the bridge path wrote into the function's subsystem registers.
  Device->SubsystemVendorId = (UINT16)(BoardSubsystemId & 0xFFFF);
  Device->SubsystemId = (UINT16)(BoardSubsystemId >> 16);
  Device->RevisionId = Context->Revision;
  Device->BarIndex = GRAPHICS_FRAME_BUFFER_BAR;

  EFI_STATUS Status = PeiInstallPpi(GetPeiServices(), &GraphicsPpiDescriptor);
  if (EFI_ERROR(Status)) {
    QEL_LOG(LOG_ERRORS, "handoff: graphics PPI not installed, status %8", Status);
  }
  QEL_LOG(LOG_PROGRESS, "handoff: graphics HOBs, base %8, size %8, %dx%d, %d pixels per line",
      Base, Size, Mode->Width, Mode->Height, Info->GraphicsMode.PixelsPerScanLine);
}

VOID MoveGraphicsHandoff(UINT32 FrameBufferBase) {
  EFI_PEI_GRAPHICS_INFO_HOB *Info = FindGraphicsInfo();
  if (Info == nullptr || Info->FrameBufferBase == FrameBufferBase) {
    return;
  }
  Info->FrameBufferBase = FrameBufferBase;
  QEL_LOG(LOG_PROGRESS, "handoff: frame buffer moved to %8", FrameBufferBase);
}

VOID RetireGraphicsHandoff(VOID) {
  EFI_PEI_GRAPHICS_INFO_HOB *Info = FindGraphicsInfo();
  EFI_HOB_GUID_TYPE *Device = FindGuidHob(&PeiGraphicsDeviceInfoHobGuid);
  if (Info == nullptr && Device == nullptr) {
    return;
  }
  if (Info != nullptr) {
    RetireHob(Info);
  }
  if (Device != nullptr) {
    RetireHob(GuidHobData(Device));
  }
  QEL_LOG(LOG_ERRORS, "handoff: withdrawn, the frame buffer is unusable");
}

// The mode was set by the module's entry point, long before anyone can ask: there is nothing left
// to initialise, only whether it worked.
EFI_STATUS EFIAPI GraphicsPpiInit(VOID *GraphicsPolicyPtr) {
  return FindGuidHob(&PeiGraphicsInfoHobGuid) != nullptr ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// One mode, the one set. Info points into the information HOB where it lies now: valid until the
// HOB list moves, as every HOB pointer is.
EFI_STATUS EFIAPI GraphicsPpiGetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *Mode) {
  if (Mode == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HOB_GUID_TYPE *Hob = FindGuidHob(&PeiGraphicsInfoHobGuid);
  if (Hob == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_PEI_GRAPHICS_INFO_HOB *Info = (EFI_PEI_GRAPHICS_INFO_HOB *)GuidHobData(Hob);
  Mode->MaxMode = 1;
  Mode->Mode = 0;
  Mode->Info = &Info->GraphicsMode;
  Mode->SizeOfInfo = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
  Mode->FrameBufferBase = Info->FrameBufferBase;
  Mode->FrameBufferSize = Info->FrameBufferSize;
  return EFI_SUCCESS;
}

const EFI_PEI_GRAPHICS_PPI GraphicsPpi = {GraphicsPpiInit, GraphicsPpiGetMode};

const EFI_PEI_PPI_DESCRIPTOR GraphicsPpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
    (EFI_GUID *)&PeiGraphicsPpiGuid, (VOID *)&GraphicsPpi};

#else

VOID PublishGraphicsHandoff(CONST VideoDeviceContext *Context, CONST ModeDescriptor *Mode) {
  QEL_LOG(LOG_PROGRESS, "handoff: left out of this build");
}
VOID MoveGraphicsHandoff(UINT32 FrameBufferBase) {}
VOID RetireGraphicsHandoff(VOID) {}

#endif
