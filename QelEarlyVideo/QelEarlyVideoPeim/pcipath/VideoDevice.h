// Bring-up of the graphics device and the rules that keep its windows where the frame-buffer base
// in the PCD PCD_FRAME_BUFFER_BASE says.
#pragma once

#include "../chip/VideoDeviceContext.h"

#define VIDEO_VENDOR_ID 0x1A03
#define VIDEO_DEVICE_ID 0x2000
#define VIDEO_PCI_ADDRESS 0x01000000u
#define DEFAULT_FRAME_BUFFER_BASE 0x91000000u
#define BRING_UP_MODE "1024x768x32"

// Why a bring-up found or did not find the graphics device. A function that does not answer as
// the board has it counts as a mismatch, whether something else answers there or nothing does.
enum VideoBringUpStatus : UINT8 {
  VIDEO_DEVICE_FOUND,          // chip enabled, memory phase run, mode set
  VIDEO_ROOT_PORT_MISMATCH,    // 00:1C.5 is not a PCI bridge with a type-1 header
  VIDEO_BRIDGE_MISMATCH,       // 0F:00.0 is not a PCI-to-PCI bridge
  VIDEO_DEVICE_ABSENT,         // nothing answers at 10:00.0
  VIDEO_DEVICE_MISMATCH,       // a function with other IDs answers at 10:00.0
  VIDEO_FRAME_BUFFER_UNSAFE,   // the frame-buffer window would overlap system memory
};

// What the bring-up gives the entry (and the handoff that reports it). Without a device
// (DeviceFound FALSE) nothing was drawn, the frame-buffer base token was not set, every register
// the bring-up wrote holds what it held before, and the absence is recorded (VideoDeviceAbsent).
struct VideoBringUpResult {
  BOOLEAN DeviceFound;
  UINT8 Status;             // VideoBringUpStatus
  UINT32 FrameBufferBase;   // where the frame buffer is decoded; 0 without a device
  UINT32 PciAddress;        // the graphics function (VIDEO_PCI_ADDRESS); 0 without a device
};

VideoBringUpResult BringUpVideo(VOID);
// Whether a bring-up recorded that it found no device (a HOB). Every later entry (console
// operations, the placement check, the checkpoint display's restore) then does nothing to the
// hardware.
BOOLEAN VideoDeviceAbsent(VOID);
UINT32 FindVideoDevice(UINT16 VendorId, UINT16 DeviceId);
// FindVideoDevice, then EnableVideoDevice on what it found; FALSE when it found nothing.
BOOLEAN ProbeVideoDevice(UINT16 VendorId, UINT16 DeviceId, VideoDeviceContext *Context);
// Fills the context of the function found at Address (the IDs it answered with, revision, I/O
// and register bases, legacy windows), turns on its I/O and memory decoding, enables the chip
// and takes the frame-buffer base the enabled chip decodes.
VOID EnableVideoDevice(UINT32 Address, UINT16 VendorId, UINT16 DeviceId,
                       VideoDeviceContext *Context);
// Both return whether every function on the path was the board's and the layout was written;
// FALSE leaves the bus numbers as they were (RelocateVideoWindows has closed the functions that
// were the board's).
BOOLEAN ProgramVideoWindows(UINT32 FrameBufferBase);
BOOLEAN RelocateVideoWindows(UINT32 FrameBufferBase);
VOID RestoreVideoWindows(VOID);
VOID UpdateFrameBufferPlacement(VOID);
