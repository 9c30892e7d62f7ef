// What the chip and mode code know about the graphics device once it has been found. Owned by
// the bring-up, which keeps it on its stack for the duration; passed by pointer, never copied.
#pragma once

#include "../qelpi/QelPiBase.h"

struct VideoDeviceContext {
  UINT32 PciAddress;  // configuration address of 10:00.0 (0x01000000)
  UINT16 VendorId;
  UINT16 DeviceId;
  UINT8 Revision;  // all chip-class decisions compare this value, unsigned
  UINT32 FrameBufferBase;   // BAR0 with its low four bits cleared
  UINT32 RegisterBase;      // BAR1 with its low four bits cleared: the chip register window
  UINT16 IoBase;            // BAR2 with its low two bits cleared
  UINT32 LegacyVgaWindow;   // 0xA0000
  UINT32 LegacyTextWindow;  // 0xB0000; the text buffer lies 0x8000 above it
  UINT32 LegacyRomWindow;   // 0xC0000
};
