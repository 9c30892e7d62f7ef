// The named display modes the module knows, and the register tables each one is programmed from.
// All of it is constant data.
#pragma once

#include "../qelpi/QelPiBase.h"

#define MODE_NAME_LENGTH 12
#define TEXT_MODE_BITS_PER_PIXEL 1

// A name of exactly MODE_NAME_LENGTH characters fills the field and has no terminator.
struct ModeTableEntry {
  CHAR8 Name[MODE_NAME_LENGTH];
  UINT32 Width;
  UINT32 Height;
  UINT32 BitsPerPixel;  // 1 marks the 80-column text mode
};
static_assert(sizeof(ModeTableEntry) == 24, "a mode entry is 24 bytes");

// The standard VGA registers of one colour depth, in the order they are loaded.
struct StandardRegisterSet {
  UINT8 MiscOutput;
  UINT8 Sequencer[4];   // SR01-SR04
  UINT8 Crtc[25];       // CR00-CR18
  UINT8 Attribute[20];  // AR00-AR13
  UINT8 Graphics[9];    // GR00-GR08
};
static_assert(sizeof(StandardRegisterSet) == 59, "a standard register set is 59 bytes");

// Horizontal values in pixels, vertical values in lines.
struct ModeTiming {
  UINT32 HorizontalTotal;
  UINT32 HorizontalDisplay;
  UINT32 HorizontalFrontPorch;
  UINT32 HorizontalSyncWidth;
  UINT32 VerticalTotal;
  UINT32 VerticalDisplay;
  UINT32 VerticalFrontPorch;
  UINT32 VerticalSyncWidth;
  UINT32 PixelClockIndex;
  UINT32 Flags;
  UINT32 RefreshRate;  // Hz
  UINT32 RateIndex;    // CR8D
  UINT32 ModeCode;     // CR8E
};
static_assert(sizeof(ModeTiming) == 52, "a timing record is 13 words");

#define MODE_TIMING_HORIZONTAL_BORDER 0x20  // 8 pixels each side
#define MODE_TIMING_VERTICAL_BORDER 0x10    // 8 lines top and bottom

struct ModeDescriptor {
  UINT32 Width;
  UINT32 Height;
  UINT32 BitsPerPixel;
  CONST StandardRegisterSet *StandardRegisters;
  CONST ModeTiming *Timing;
};

extern const StandardRegisterSet TextModeRegisters;
extern const StandardRegisterSet Registers8Bpp;
extern const StandardRegisterSet Registers16Bpp;
extern const StandardRegisterSet Registers32Bpp;

extern const ModeTiming Timing640x480;  // also the text mode's, at 720 pixels
extern const ModeTiming Timing800x600;
extern const ModeTiming Timing1024x768;
extern const ModeTiming Timing1280x1024;
extern const ModeTiming Timing1600x1200;

extern const ModeTableEntry ModeTable[17];  // 16 modes and the closing entry "end"

// TRUE when Name is in the table and both register tables could be chosen. On FALSE the
// descriptor may be partly filled and is not to be used.
BOOLEAN FindMode(CONST CHAR8 *Name, ModeDescriptor *Descriptor);
