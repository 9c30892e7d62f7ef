// The frame-buffer base (PCD token, see BuildSettings.h) as the module sets it and as drawing code
// may trust it.
#pragma once

#include "../qelpi/QelPiStatusCode.h"

// HOB data left by a set that did not hold: the value the token read back instead.
struct FrameBufferUnusableRecord {
  UINT32 ValueReadBack;
  UINT32 Reserved;
};
static_assert(sizeof(FrameBufferUnusableRecord) == 8, "HOB data keeps HOB lengths 8-byte multiples");

// Status code reported when the token does not keep the base: an error of the local console, its
// frame buffer not configured.
#define FRAME_BUFFER_UNUSABLE_TYPE (EFI_ERROR_CODE | EFI_ERROR_MAJOR)
#define FRAME_BUFFER_UNUSABLE_VALUE (EFI_PERIPHERAL_LOCAL_CONSOLE | EFI_P_EC_NOT_CONFIGURED)

// Sets the base and reads it straight back. A token that does not keep the value is not the
// frame-buffer base in this platform's database: the frame buffer is marked unusable for the rest
// of the boot (a HOB) and the error status code is reported. Returns whether the set held.
BOOLEAN SetFrameBufferBase(UINT32 Base);

// Bytes from Base can be drawn: Base is not 0 (low memory holds the interrupt vectors and the
// boot's own data, never a frame buffer) and the range does not wrap past 4 GiB.
BOOLEAN FrameBufferRangeDrawable(UINT32 Base, UINT32 Bytes);

// As FrameBufferRangeDrawable, the module's own set of the base token held, and the bring-up
// found the device.
BOOLEAN FrameBufferUsable(UINT32 Base, UINT32 Bytes);
