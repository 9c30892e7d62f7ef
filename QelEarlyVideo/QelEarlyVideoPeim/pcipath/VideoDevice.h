// Bring-up of the graphics device and the rules that keep its windows where the frame-buffer base
// in the PCD PCD_FRAME_BUFFER_BASE says.
#pragma once

#include "../chip/VideoDeviceContext.h"

#define VIDEO_VENDOR_ID 0x1A03
#define VIDEO_DEVICE_ID 0x2000
#define VIDEO_PCI_ADDRESS 0x01000000u
#define DEFAULT_FRAME_BUFFER_BASE 0x91000000u

VOID BringUpVideo(VOID);
UINT32 FindVideoDevice(UINT16 VendorId, UINT16 DeviceId);
BOOLEAN ProbeVideoDevice(UINT16 VendorId, UINT16 DeviceId, VideoDeviceContext *Context);
VOID ProgramVideoWindows(UINT32 FrameBufferBase);
VOID RelocateVideoWindows(UINT32 FrameBufferBase);
VOID RestoreVideoWindows(VOID);
VOID UpdateFrameBufferPlacement(VOID);
