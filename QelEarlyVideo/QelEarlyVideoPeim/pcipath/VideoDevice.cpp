#include "VideoDevice.h"

#include "../chip/ChipInit.h"
#include "../mode/ModeProgramming.h"
#include "../platform/DebugLog.h"
#include "../platform/BaseLib.h"
#include "../platform/ModuleGuids.h"
#include "../platform/PciConfig.h"
#include "../platform/PeiServicesLib.h"
#include "../platform/PlatformServices.h"
#include "BridgePath.h"
#include "FrameBufferBase.h"
#include "GraphicsHandoff.h"

#define LEGACY_VGA_WINDOW 0xA0000u
#define LEGACY_TEXT_WINDOW 0xB0000u
#define LEGACY_ROM_WINDOW 0xC0000u

// HOB data: the bring-up's status, kept for components that ask why there is no screen.
struct VideoDeviceAbsentRecord {
  UINT8 Status;
  UINT8 Reserved[7];
};
static_assert(sizeof(VideoDeviceAbsentRecord) == 8, "HOB data keeps HOB lengths 8-byte multiples");

// A failed creation (no HOB space left) records nothing; the later entries then still put back
// whatever they write when the device does not answer, but drawing is judged by the base token.
static VOID RecordVideoDeviceAbsent(UINT8 Status) {
  if (VideoDeviceAbsent()) {
    return;
  }
  VideoDeviceAbsentRecord *Record = (VideoDeviceAbsentRecord *)CreateGuidHobData(
      &VideoDeviceAbsentGuid, sizeof(VideoDeviceAbsentRecord));
  if (Record != nullptr) {
    Record->Status = Status;
  }
}

BOOLEAN VideoDeviceAbsent(VOID) { return FindGuidHob(&VideoDeviceAbsentGuid) != nullptr; }

static UINT8 StatusOfFailedWalk(CONST BridgePathResult *Walk) {
  switch (Walk->FailedRow) {
    case 0:
      return VIDEO_ROOT_PORT_MISMATCH;
    case 1:
      return VIDEO_BRIDGE_MISMATCH;
    default:
      return Walk->FailedRowAnswered ? VIDEO_DEVICE_MISMATCH : VIDEO_DEVICE_ABSENT;
  }
}

// "video: no graphics device 1A03:2000 at 10:00.0 behind root port 00:1C.5, nothing answers".
static VOID LogNoDevice(UINT8 Status) {
  if constexpr (LogEnabled(LOG_ERRORS)) {
    static CONST CHAR8 *CONST Reasons[] = {"", "the root port is not a PCI bridge",
                                           "0F:00.0 is not a PCI bridge", "nothing answers",
                                           "a function with other IDs answers"};
    LogLine Line;
    Line.Text("video: no graphics device ").Hex(VIDEO_VENDOR_ID, 4).Text(":")
        .Hex(VIDEO_DEVICE_ID, 4).Text(" at ").Pci(VIDEO_PCI_ADDRESS).Text(" behind root port ")
        .Pci(ROOT_PORT_ADDRESS).Text(", ")
        .Text(Status < sizeof Reasons / sizeof Reasons[0] ? Reasons[Status] : "");
    Line.Emit();
  }
}

// The base token is set only once the device is known to be there: on a platform without it the
// token may be another value of the platform's, and it is not the module's to change.
VideoBringUpResult BringUpVideo(VOID) {
  VideoBringUpResult Result = {FALSE, VIDEO_DEVICE_ABSENT, 0, 0};
  // Lives only for the bring-up; the frame-buffer base in the PCD PCD_FRAME_BUFFER_BASE is what
  // outlasts it.
  VideoDeviceContext Context;
  // The path opens its windows at the default base; over system memory that would take the
  // memory away from the processor, so then nothing is touched at all.
  if (!FrameBufferBaseSound(DEFAULT_FRAME_BUFFER_BASE)) {
    Result.Status = VIDEO_FRAME_BUFFER_UNSAFE;
    RecordVideoDeviceAbsent(Result.Status);
    QEL_LOG(LOG_ERRORS, "video: device left alone, window %8 not sound", DEFAULT_FRAME_BUFFER_BASE);
    return Result;
  }
  PlatformDecodeState Platform;
  PrepareVideoDecode(&Platform);
  BridgePathResult Walk;
  PciConfigAddress Address = ProgramVideoBridgePathWithResult(&Walk);
  if (Address == 0) {
    RestorePlatformDecode(&Platform);
    Result.Status = Walk.Open ? (UINT8)VIDEO_DEVICE_ABSENT : StatusOfFailedWalk(&Walk);
    RecordVideoDeviceAbsent(Result.Status);
    LogNoDevice(Result.Status);
    return Result;
  }
  QEL_LOG(LOG_PROGRESS, "pci: root port %p opened for buses %2-%2", ROOT_PORT_ADDRESS,
           FIRST_BUS_ON_PATH, LAST_BUS_ON_PATH);
  QEL_LOG(LOG_PROGRESS, "video: device %4:%4 at %p", VIDEO_VENDOR_ID, VIDEO_DEVICE_ID, Address);
  SetFrameBufferBase(DEFAULT_FRAME_BUFFER_BASE);
  EnableVideoDevice(Address, VIDEO_VENDOR_ID, VIDEO_DEVICE_ID, &Context);
  QEL_LOG(LOG_PROGRESS, "video: BAR0 frame buffer %8, BAR1 registers %8, BAR2 I/O %4",
           Context.FrameBufferBase, Context.RegisterBase, Context.IoBase);
  InitializeChip(&Context, CHIP_INIT_MEMORY);
  Result.DeviceFound = TRUE;
  Result.Status = VIDEO_DEVICE_FOUND;
  Result.FrameBufferBase = DEFAULT_FRAME_BUFFER_BASE;
  Result.PciAddress = Address;
  ModeDescriptor Mode;
  if (!SetMode(&Context, BRING_UP_MODE, 2) || !FindMode(BRING_UP_MODE, &Mode)) {
    QEL_LOG(LOG_ERRORS, "mode: " BRING_UP_MODE " not set");
    return Result;
  }
  QEL_LOG(LOG_PROGRESS, "mode: " BRING_UP_MODE " set, pitch %d bytes", ModePitchBytes(&Mode));
  PublishGraphicsHandoff(&Context, &Mode);
  return Result;
}
// Only the one place the path puts the device is looked at: a function elsewhere is not ours.
UINT32 FindVideoDevice(UINT16 VendorId, UINT16 DeviceId) {
  if (PciConfigRead16(VIDEO_PCI_ADDRESS + 0x00) != VendorId) {
    return 0;
  }
  if (PciConfigRead16(VIDEO_PCI_ADDRESS + 0x02) != DeviceId) {
    return 0;
  }
  return VIDEO_PCI_ADDRESS;
}

BOOLEAN ProbeVideoDevice(UINT16 VendorId, UINT16 DeviceId, VideoDeviceContext *Context) {
  PciConfigAddress Address = FindVideoDevice(VendorId, DeviceId);
  if (Address == 0) {
    return FALSE;
  }
  EnableVideoDevice(Address, VendorId, DeviceId, Context);
  return TRUE;
}

VOID EnableVideoDevice(UINT32 Address, UINT16 VendorId, UINT16 DeviceId,
                       VideoDeviceContext *Context) {
  Context->PciAddress = Address;
  Context->VendorId = VendorId;
  Context->DeviceId = DeviceId;
  Context->Revision = PciConfigRead8(Address + 0x08);
  PciConfigAndThenOr32(Address + 0x04, 0xFFFFFFFFu, 0x00000003u);
  Context->IoBase = (UINT16)(PciConfigRead16(Address + 0x18) & 0xFFFC);
  Context->RegisterBase = PciConfigRead32(Address + 0x14) & 0xFFFFFFF0u;
  Context->LegacyVgaWindow = LEGACY_VGA_WINDOW;
  Context->LegacyTextWindow = LEGACY_TEXT_WINDOW;
  Context->LegacyRomWindow = LEGACY_ROM_WINDOW;
  InitializeChip(Context, CHIP_INIT_ENABLE);
  // Taken after the chip enable, so that it is the base the enabled chip decodes. A BAR0 that is not
  // sound gives 0, which the mode's clear does not draw at.
  Context->FrameBufferBase = PciConfigRead32(Address + 0x10) & 0xFFFFFFF0u;
  if (!FrameBufferBaseSound(Context->FrameBufferBase)) {
    Context->FrameBufferBase = 0;
  }
}
