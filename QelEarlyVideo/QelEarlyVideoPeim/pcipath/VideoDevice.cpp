#include "VideoDevice.h"

#include "../chip/ChipInit.h"
#include "../mode/ModeProgramming.h"
#include "../platform/PciConfig.h"
#include "BridgePath.h"
#include "FrameBufferBase.h"

#define LEGACY_VGA_WINDOW 0xA0000u
#define LEGACY_TEXT_WINDOW 0xB0000u
#define LEGACY_ROM_WINDOW 0xC0000u

VOID BringUpVideo(VOID) {
  // Lives only for the bring-up; the frame-buffer base in the PCD PCD_FRAME_BUFFER_BASE is what
  // outlasts it.
  VideoDeviceContext Context;
  PrepareVideoDecode();
  PciConfigAddress Address = ProgramVideoBridgePath();
  if (Address == 0) {
    return;
  }
  EnableVideoDevice(Address, VIDEO_VENDOR_ID, VIDEO_DEVICE_ID, &Context);
  InitializeChip(&Context, CHIP_INIT_MEMORY);
  SetMode(&Context, "1024x768x32", 2);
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
  // Taken after the chip enable, so that it is the base the enabled chip decodes.
  Context->FrameBufferBase = PciConfigRead32(Address + 0x10) & 0xFFFFFFF0u;
}
