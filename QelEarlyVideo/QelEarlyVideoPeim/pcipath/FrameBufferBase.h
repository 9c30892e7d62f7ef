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

// Why a base is not sound, in the order the checks run.
enum FrameBufferBaseFault : UINT8 {
  FRAME_BUFFER_BASE_SOUND,
  FRAME_BUFFER_BASE_ZERO,
  FRAME_BUFFER_BASE_MISALIGNED,          // not a multiple of BAR0's size
  FRAME_BUFFER_BASE_PAST_4GIB,           // the window's last byte would lie above 4 GiB
  FRAME_BUFFER_BASE_OVER_SYSTEM_MEMORY,  // the window overlaps a system-memory descriptor
};

// HOB data of the first refusal. Later refusals only count (saturating): each one would otherwise
// be a status code, and the module's own checkpoint listener draws every error code, which asks
// for the base again.
struct FrameBufferBaseRefusedRecord {
  UINT32 Base;
  UINT8 Fault;  // FrameBufferBaseFault
  UINT8 Reserved;
  UINT16 Refusals;  // this one included
};
static_assert(sizeof(FrameBufferBaseRefusedRecord) == 8, "HOB data keeps HOB lengths 8-byte multiples");

// Reported with the first refusal: a minor error of the local console, its base in conflict with
// the platform's resources. The refused base and the fault are the HOB's.
#define FRAME_BUFFER_BASE_REFUSED_TYPE (EFI_ERROR_CODE | EFI_ERROR_MINOR)
#define FRAME_BUFFER_BASE_REFUSED_VALUE (EFI_PERIPHERAL_LOCAL_CONSOLE | EFI_P_EC_RESOURCE_CONFLICT)

// The checks alone: no record, no report.
UINT8 FrameBufferBaseFaultOf(UINT32 Base);

// A base, from the base token or from BAR0, is used (drawn at, placed, relocated to) only when it
// is sound: not 0, aligned as BAR0 demands, its whole window below 4 GiB, and overlapping no system
// memory that a resource descriptor HOB describes. Anything else is some other value: on another
// platform the token is another setting (OVMF's reads 0x3C7D193C), and a BAR another agent left
// over memory would open the bridges over it. A base that is not sound is refused and logged: the
// first refusal of the boot leaves the HOB above and reports the status code once.
BOOLEAN FrameBufferBaseSound(UINT32 Base);

// Sets the base and reads it straight back. A token that does not keep the value is not the
// frame-buffer base in this platform's database: the frame buffer is marked unusable for the rest
// of the boot (a HOB) and the error status code is reported. Returns whether the set held.
BOOLEAN SetFrameBufferBase(UINT32 Base);

// Bytes from Base can be drawn: Base is not 0 (low memory holds the interrupt vectors and the
// boot's own data, never a frame buffer) and the range does not wrap past 4 GiB.
BOOLEAN FrameBufferRangeDrawable(UINT32 Base, UINT32 Bytes);

// The bring-up found the device, the module's own set of the base token held, the base is sound
// and the range drawable. Checked in that order, so that a board without the device refuses (and
// logs) no base.
BOOLEAN FrameBufferUsable(UINT32 Base, UINT32 Bytes);
