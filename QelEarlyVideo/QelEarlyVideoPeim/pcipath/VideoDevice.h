// Bring-up of the graphics device and the rules that keep its windows where the frame-buffer base
// in the PCD PCD_FRAME_BUFFER_BASE says.
#pragma once

#include "../chip/VideoDeviceContext.h"

#define VIDEO_VENDOR_ID 0x1A03
#define VIDEO_DEVICE_ID 0x2000
#define VIDEO_PCI_ADDRESS 0x01000000u
#define DEFAULT_FRAME_BUFFER_BASE 0x91000000u
#define BRING_UP_MODE "1024x768x32"

VOID BringUpVideo(VOID);
UINT32 FindVideoDevice(UINT16 VendorId, UINT16 DeviceId);
// FindVideoDevice, then EnableVideoDevice on what it found; FALSE when it found nothing.
BOOLEAN ProbeVideoDevice(UINT16 VendorId, UINT16 DeviceId, VideoDeviceContext *Context);
// Fills the context of the function found at Address (the IDs it answered with, revision, I/O
// and register bases, legacy windows), turns on its I/O and memory decoding, enables the chip
// and takes the frame-buffer base the enabled chip decodes.
VOID EnableVideoDevice(UINT32 Address, UINT16 VendorId, UINT16 DeviceId,
                       VideoDeviceContext *Context);
VOID ProgramVideoWindows(UINT32 FrameBufferBase);
VOID RelocateVideoWindows(UINT32 FrameBufferBase);
VOID RestoreVideoWindows(VOID);
VOID UpdateFrameBufferPlacement(VOID);
