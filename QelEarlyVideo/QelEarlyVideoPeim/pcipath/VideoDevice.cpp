#include "VideoDevice.h"

#include "../chip/ChipInit.h"
#include "../mode/ModeProgramming.h"
#include "../platform/DebugLog.h"
#include "../platform/PciConfig.h"
#include "BridgePath.h"
#include "FrameBufferBase.h"
#include "GraphicsHandoff.h"

#define LEGACY_VGA_WINDOW 0xA0000u
#define LEGACY_TEXT_WINDOW 0xB0000u
#define LEGACY_ROM_WINDOW 0xC0000u

VOID BringUpVideo(VOID) {
  // Lives only for the bring-up; the frame-buffer base in the PCD PCD_FRAME_BUFFER_BASE is what
  // outlasts it.
  VideoDeviceContext Context;
  PrepareVideoDecode();
  PciConfigAddress Address = ProgramVideoBridgePath();
  QEL_LOG(LOG_PROGRESS, .Text("pci: root port ").Pci(ROOT_PORT_ADDRESS).Text(" opened for buses ")
                            .Hex(FIRST_BUS_ON_PATH, 2).Text("-").Hex(LAST_BUS_ON_PATH, 2));
  if (Address == 0) {
    QEL_LOG(LOG_ERRORS, .Text("video: no graphics device ").Hex(VIDEO_VENDOR_ID, 4).Text(":")
                            .Hex(VIDEO_DEVICE_ID, 4).Text(" at ").Pci(VIDEO_PCI_ADDRESS)
                            .Text(" behind root port ").Pci(ROOT_PORT_ADDRESS));
    return;
  }
  QEL_LOG(LOG_PROGRESS, .Text("video: device ").Hex(VIDEO_VENDOR_ID, 4).Text(":")
                            .Hex(VIDEO_DEVICE_ID, 4).Text(" at ").Pci(Address));
  EnableVideoDevice(Address, VIDEO_VENDOR_ID, VIDEO_DEVICE_ID, &Context);
  QEL_LOG(LOG_PROGRESS, .Text("video: BAR0 frame buffer ").Hex(Context.FrameBufferBase, 8)
                            .Text(" (the default base), BAR1 registers ")
                            .Hex(Context.RegisterBase, 8).Text(", BAR2 I/O ")
                            .Hex(Context.IoBase, 4));
  InitializeChip(&Context, CHIP_INIT_MEMORY);
  ModeDescriptor Mode;
  if (!SetMode(&Context, BRING_UP_MODE, 2) || !FindMode(BRING_UP_MODE, &Mode)) {
    QEL_LOG(LOG_ERRORS, .Text("mode: ").Text(BRING_UP_MODE).Text(" not set"));
    return;
  }
  QEL_LOG(LOG_PROGRESS, .Text("mode: ").Text(BRING_UP_MODE).Text(" set, pitch ")
                            .Dec(ModePitchBytes(&Mode)).Text(" bytes"));
  PublishGraphicsHandoff(&Context, &Mode);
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
