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

// The graphics function's BAR0 is 16 MiB, so a frame-buffer base is a multiple of it; the bridges
// forward the frame buffer and the register space above it, 17 MiB from the base.
#define FRAME_BUFFER_ALIGNMENT 0x01000000u
#define FRAME_BUFFER_WINDOW_BYTES 0x01100000u

// A base, from the base token or from BAR0, is used (drawn at, placed, relocated to) only when it
// is sound: not 0, aligned as BAR0 demands, its whole window below 4 GiB, and overlapping no system
// memory that a resource descriptor HOB describes. Anything else is some other value: on another
// platform the token is another setting (OVMF's reads 0x3C7D193C), and a BAR another agent left
// over memory would open the bridges over it.
BOOLEAN FrameBufferBaseSound(UINT32 Base);

// Sets the base and reads it straight back. A token that does not keep the value is not the
// frame-buffer base in this platform's database: the frame buffer is marked unusable for the rest
// of the boot (a HOB) and the error status code is reported. Returns whether the set held.
BOOLEAN SetFrameBufferBase(UINT32 Base);

// Bytes from Base can be drawn: Base is not 0 (low memory holds the interrupt vectors and the
// boot's own data, never a frame buffer) and the range does not wrap past 4 GiB.
BOOLEAN FrameBufferRangeDrawable(UINT32 Base, UINT32 Bytes);

// As FrameBufferRangeDrawable, the base is sound, the module's own set of the base token held,
// and the bring-up found the device.
BOOLEAN FrameBufferUsable(UINT32 Base, UINT32 Bytes);
