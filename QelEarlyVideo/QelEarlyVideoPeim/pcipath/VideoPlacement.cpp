// Where the device's windows go, and the rules that keep them at the frame-buffer base in the PCD
// PCD_FRAME_BUFFER_BASE after another module moved the selector, renumbered the buses or reset
// them.
#include "../platform/DebugLog.h"
#include "../platform/PciConfig.h"
#include "../platform/PeiServicesLib.h"
#include "BridgePath.h"
#include "FrameBufferBase.h"
#include "VideoDevice.h"

#define REGISTER_SPACE_OFFSET 0x01000000u

#define SELECTOR_FOLLOWS_DEVICE 0x80000000u

enum WindowValue : UINT8 {
  WINDOW_FIXED,           // the entry's Value
  WINDOW_MEMORY_RANGE,    // base and limit of the memory window over frame buffer and registers
  WINDOW_FRAME_BUFFER,    // the frame-buffer base
  WINDOW_REGISTER_SPACE,  // the register space, 16 MiB above the frame buffer
};

struct WindowWrite {
  PciConfigAddress Register;
  UINT8 Width;
  UINT8 Kind;
  UINT32 Value;
};

// Bus numbers first, so that each later write reaches its function even on a path that another
// module renumbered; then each function from the host outwards. Plain writes: nothing is read or
// merged, so the result does not depend on what the registers held.
static const WindowWrite WindowLayout[] = {
    {ROOT_PORT_ADDRESS + 0x19, 8, WINDOW_FIXED, 0x0F},
    {ROOT_PORT_ADDRESS + 0x1A, 8, WINDOW_FIXED, 0x10},
    {ASPEED_BRIDGE_ADDRESS + 0x18, 8, WINDOW_FIXED, 0x0F},
    {ASPEED_BRIDGE_ADDRESS + 0x19, 8, WINDOW_FIXED, 0x10},
    {ASPEED_BRIDGE_ADDRESS + 0x1A, 8, WINDOW_FIXED, 0x10},
    {ROOT_PORT_ADDRESS + 0x1C, 16, WINDOW_FIXED, 0xD0D0},
    {ROOT_PORT_ADDRESS + 0x20, 32, WINDOW_MEMORY_RANGE, 0},
    {ROOT_PORT_ADDRESS + 0x24, 32, WINDOW_FIXED, 0x0001FFF1},  // prefetchable window closed
    {ROOT_PORT_ADDRESS + 0x0C, 8, WINDOW_FIXED, 0x10},
    {ROOT_PORT_ADDRESS + 0x3C, 8, WINDOW_FIXED, 0x05},
    {ROOT_PORT_ADDRESS + 0x3E, 8, WINDOW_FIXED, 0x18},  // VGA enable, VGA 16-bit decode
    {ROOT_PORT_ADDRESS + 0x04, 8, WINDOW_FIXED, 0x07},
    {ASPEED_BRIDGE_ADDRESS + 0x1C, 16, WINDOW_FIXED, 0xD1D1},
    {ASPEED_BRIDGE_ADDRESS + 0x20, 32, WINDOW_MEMORY_RANGE, 0},
    {ASPEED_BRIDGE_ADDRESS + 0x24, 32, WINDOW_FIXED, 0x0001FFF1},
    {ASPEED_BRIDGE_ADDRESS + 0x0C, 8, WINDOW_FIXED, 0x10},
    {ASPEED_BRIDGE_ADDRESS + 0x3C, 8, WINDOW_FIXED, 0x07},
    {ASPEED_BRIDGE_ADDRESS + 0x3E, 8, WINDOW_FIXED, 0x18},
    {ASPEED_BRIDGE_ADDRESS + 0x04, 8, WINDOW_FIXED, 0x07},
    {VIDEO_PCI_ADDRESS + 0x10, 32, WINDOW_FRAME_BUFFER, 0},
    {VIDEO_PCI_ADDRESS + 0x14, 32, WINDOW_REGISTER_SPACE, 0},
    {VIDEO_PCI_ADDRESS + 0x18, 32, WINDOW_FIXED, 0x0000D001},
    {VIDEO_PCI_ADDRESS + 0x3C, 8, WINDOW_FIXED, 0x07},
    {VIDEO_PCI_ADDRESS + 0x04, 8, WINDOW_FIXED, 0x07},
};

// Closing runs from the device inwards, so no window is open towards a device whose decoders
// are already gone. Bus numbers stay: the layout writes them again.
static const WindowWrite ClosedPath[] = {
    {VIDEO_PCI_ADDRESS + 0x10, 32, WINDOW_FIXED, 0},
    {VIDEO_PCI_ADDRESS + 0x14, 32, WINDOW_FIXED, 0},
    {VIDEO_PCI_ADDRESS + 0x18, 32, WINDOW_FIXED, 0},
    {VIDEO_PCI_ADDRESS + 0x3C, 8, WINDOW_FIXED, 0},
    {VIDEO_PCI_ADDRESS + 0x04, 8, WINDOW_FIXED, 0},
    {ASPEED_BRIDGE_ADDRESS + 0x1C, 16, WINDOW_FIXED, 0},
    {ASPEED_BRIDGE_ADDRESS + 0x20, 32, WINDOW_FIXED, 0},
    {ASPEED_BRIDGE_ADDRESS + 0x24, 32, WINDOW_FIXED, 0},
    {ASPEED_BRIDGE_ADDRESS + 0x0C, 8, WINDOW_FIXED, 0},
    {ASPEED_BRIDGE_ADDRESS + 0x3C, 8, WINDOW_FIXED, 0},
    {ASPEED_BRIDGE_ADDRESS + 0x3E, 8, WINDOW_FIXED, 0},
    {ASPEED_BRIDGE_ADDRESS + 0x04, 8, WINDOW_FIXED, 0},
    {ROOT_PORT_ADDRESS + 0x1C, 16, WINDOW_FIXED, 0},
    {ROOT_PORT_ADDRESS + 0x20, 32, WINDOW_FIXED, 0},
    {ROOT_PORT_ADDRESS + 0x24, 32, WINDOW_FIXED, 0},
    {ROOT_PORT_ADDRESS + 0x0C, 8, WINDOW_FIXED, 0},
    {ROOT_PORT_ADDRESS + 0x3C, 8, WINDOW_FIXED, 0},
    {ROOT_PORT_ADDRESS + 0x3E, 8, WINDOW_FIXED, 0},
    {ROOT_PORT_ADDRESS + 0x04, 8, WINDOW_FIXED, 0},
};

struct PlacementChoice {
  UINT32 Selector;
  UINT32 FrameBufferBase;
};

static const PlacementChoice FixedPlacements[] = {
    {0x40000000u, 0x64000000u}, {0x60000000u, 0x80000000u}, {0x70000000u, 0x8E000000u},
    {0x90000000u, 0xAA000000u}, {0xC0000000u, 0xD4000000u},
};

static UINT32 WindowValueFor(CONST WindowWrite *Write, UINT32 FrameBufferBase) {
  switch (Write->Kind) {
    case WINDOW_MEMORY_RANGE:
      // Low half: bits 31-20 of the base; high half: those of the last byte of the register
      // space (for a base that is a multiple of 16 MiB).
      return (FrameBufferBase + REGISTER_SPACE_OFFSET) + (FrameBufferBase >> 16);
    case WINDOW_FRAME_BUFFER:
      return FrameBufferBase;
    case WINDOW_REGISTER_SPACE:
      return FrameBufferBase + REGISTER_SPACE_OFFSET;
    default:
      return Write->Value;
  }
}

static VOID ApplyWrites(CONST WindowWrite *Writes, UINTN Count, UINT32 FrameBufferBase) {
  for (UINTN Index = 0; Index < Count; Index++) {
    CONST WindowWrite *Write = &Writes[Index];
    UINT32 Value = WindowValueFor(Write, FrameBufferBase);
    if (Write->Width == 8) {
      PciConfigWrite8(Write->Register, (UINT8)Value);
    } else if (Write->Width == 16) {
      PciConfigWrite16(Write->Register, (UINT16)Value);
    } else {
      PciConfigWrite32(Write->Register, Value);
    }
  }
}

#define COUNT_OF(Array) (sizeof(Array) / sizeof((Array)[0]))

// The layout's first writes number the root port (2) and then the bridge (3); the closing
// writes take the device (5), then the bridge (7), then the root port (7).
#define ROOT_PORT_NUMBERING 2u
#define PATH_NUMBERING 5u
#define DEVICE_CLOSING 5u
#define BRIDGE_CLOSING 7u
#define ROOT_PORT_CLOSING 7u
static_assert(DEVICE_CLOSING + BRIDGE_CLOSING + ROOT_PORT_CLOSING == COUNT_OF(ClosedPath),
              "every closing write belongs to one function");

static BOOLEAN RootPortIsTheBoards(VOID) {
  return PathFunctionIs(ROOT_PORT_ADDRESS, PATH_IDENTITY_TYPE1_BRIDGE, 0, 0);
}
static BOOLEAN BridgeIsTheBoards(VOID) {
  return PathFunctionIs(ASPEED_BRIDGE_ADDRESS, PATH_IDENTITY_PCI_TO_PCI_BRIDGE, 0, 0);
}
static BOOLEAN DeviceIsTheBoards(VOID) {
  return PathFunctionIs(VIDEO_PCI_ADDRESS, PATH_IDENTITY_IDS, VIDEO_VENDOR_ID, VIDEO_DEVICE_ID);
}

// Bus-number writes are 8 bits wide; what they replace is kept so that a path with no device at
// its end can be put back.
static VOID ReadBefore(CONST WindowWrite *Writes, UINTN Count, UINT8 *Held) {
  for (UINTN Index = 0; Index < Count; Index++) {
    Held[Index] = PciConfigRead8(Writes[Index].Register);
  }
}

static VOID PutBack(CONST WindowWrite *Writes, UINTN Count, CONST UINT8 *Held) {
  while (Count-- > 0) {
    PciConfigWrite8(Writes[Count].Register, Held[Count]);
  }
}

// Each function is checked before its first write, and each check runs once the numbering before
// it has made the function reachable. A function that is not the board's stops the placement, and
// the bus numbers already written go back: nothing is programmed into a stranger, and nothing is
// left open towards a device that is not there.
BOOLEAN ProgramVideoWindows(UINT32 FrameBufferBase) {
  UINT8 Held[PATH_NUMBERING];
  if (!RootPortIsTheBoards()) {
    return FALSE;
  }
  ReadBefore(WindowLayout, ROOT_PORT_NUMBERING, Held);
  ApplyWrites(WindowLayout, ROOT_PORT_NUMBERING, FrameBufferBase);
  if (!BridgeIsTheBoards()) {
    PutBack(WindowLayout, ROOT_PORT_NUMBERING, Held);
    return FALSE;
  }
  ReadBefore(WindowLayout + ROOT_PORT_NUMBERING, PATH_NUMBERING - ROOT_PORT_NUMBERING,
             Held + ROOT_PORT_NUMBERING);
  ApplyWrites(WindowLayout + ROOT_PORT_NUMBERING, PATH_NUMBERING - ROOT_PORT_NUMBERING,
              FrameBufferBase);
  if (!DeviceIsTheBoards()) {
    PutBack(WindowLayout, PATH_NUMBERING, Held);
    return FALSE;
  }
  ApplyWrites(WindowLayout + PATH_NUMBERING, COUNT_OF(WindowLayout) - PATH_NUMBERING,
              FrameBufferBase);
  return TRUE;
}

// Each function is closed only if it is the board's where the current numbers reach.
BOOLEAN RelocateVideoWindows(UINT32 FrameBufferBase) {
  if (DeviceIsTheBoards()) {
    ApplyWrites(ClosedPath, DEVICE_CLOSING, 0);
  }
  if (BridgeIsTheBoards()) {
    ApplyWrites(ClosedPath + DEVICE_CLOSING, BRIDGE_CLOSING, 0);
  }
  if (RootPortIsTheBoards()) {
    ApplyWrites(ClosedPath + DEVICE_CLOSING + BRIDGE_CLOSING, ROOT_PORT_CLOSING, 0);
  }
  return ProgramVideoWindows(FrameBufferBase);
}

// Without a device there is nothing to restore, and the registers hold what they held before the
// bring-up: writing the layout now would open the path towards nothing.
VOID RestoreVideoWindows(VOID) {
  if (VideoDeviceAbsent()) {
    return;
  }
  UINT32 FrameBufferBase = PcdGet32(PCD_FRAME_BUFFER_BASE);
  if (PciConfigRead16(VIDEO_PCI_ADDRESS + 0x00) == VIDEO_VENDOR_ID) {
    return;
  }
  // A base that is not sound is not the frame buffer's: the windows stay as they are.
  if (!FrameBufferBaseSound(FrameBufferBase)) {
    return;
  }
  ProgramVideoWindows(FrameBufferBase);
}

VOID UpdateFrameBufferPlacement(VOID) {
  if (VideoDeviceAbsent()) {
    return;
  }
  UINT64 Selector = PcdGet64(PCD_PLACEMENT_SELECTOR);
  // Every selector the table knows fits in 32 bits; anything wider is no choice at all.
  if ((Selector >> 32) != 0) {
    return;
  }
  UINT32 Choice = (UINT32)Selector;
  if (Choice == SELECTOR_FOLLOWS_DEVICE) {
    // Only the board's device is followed: another function's BAR0 says nothing about ours.
    if (FindVideoDevice(VIDEO_VENDOR_ID, VIDEO_DEVICE_ID) == 0) {
      return;
    }
    UINT32 FrameBufferBase = PciConfigRead32(VIDEO_PCI_ADDRESS + 0x10) & 0xFFFFFFF0u;
    // A BAR0 of 0 is a device nobody has placed, not a place: following it would open the
    // bridges over low memory and draw into the interrupt vectors; nor is one over system memory
    // or too close to 4 GiB for the window (FrameBufferBaseSound).
    if (!FrameBufferBaseSound(FrameBufferBase) || FrameBufferBase == PcdGet32(PCD_FRAME_BUFFER_BASE)) {
      return;
    }
    QEL_LOG(LOG_PROGRESS, "video: frame buffer follows BAR0 to %8 (selector %8)",
        FrameBufferBase, Choice);
    SetFrameBufferBase(FrameBufferBase);
    RelocateVideoWindows(FrameBufferBase);
    return;
  }
  // The fixed choices re-place the path on every call, also when the base already matches: a
  // bus reset between two characters is then repaired before the next one.
  for (UINTN Index = 0; Index < COUNT_OF(FixedPlacements); Index++) {
    // A fixed base over system memory that this board describes is not taken: the path stays.
    if (FixedPlacements[Index].Selector == Choice &&
        FrameBufferBaseSound(FixedPlacements[Index].FrameBufferBase)) {
      // Said once, when the base changes, not before every character.
      if constexpr (LogEnabled(LOG_PROGRESS)) {
        if (PcdGet32(PCD_FRAME_BUFFER_BASE) != FixedPlacements[Index].FrameBufferBase) {
          QEL_LOG(LOG_PROGRESS, "video: frame buffer placed at %8 (selector %8)",
              FixedPlacements[Index].FrameBufferBase, Choice);
        }
      }
      SetFrameBufferBase(FixedPlacements[Index].FrameBufferBase);
      RelocateVideoWindows(FixedPlacements[Index].FrameBufferBase);
      return;
    }
  }
}
