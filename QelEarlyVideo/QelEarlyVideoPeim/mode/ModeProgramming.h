// Setting a named display mode on the chip.
#pragma once

#include "../chip/VideoDeviceContext.h"
#include "ModeTable.h"
#include "Palettes.h"

// Of the options only this bit is interpreted: it sets bit 7 of CRA3.
#define SET_MODE_OPTION_CRA3_BIT7 0x04

// FALSE when the name is not a mode the table can program; then no register is touched.
BOOLEAN SetMode(VideoDeviceContext *Context, CONST CHAR8 *ModeName, UINT32 Options);

// The steps of SetMode, in the order a graphics mode runs them.
VOID ScreenOff(VOID);
VOID ScreenOn(VOID);
VOID ResetExtendedCrtc(VOID);
VOID LoadStandardRegisters(CONST ModeDescriptor *Mode);
VOID SetCrtcTiming(CONST ModeDescriptor *Mode);
VOID SetLineOffset(CONST ModeDescriptor *Mode);
// Bytes from one screen line to the next as SetLineOffset programs them for a graphics mode.
UINT32 ModePitchBytes(CONST ModeDescriptor *Mode);
VOID SetPixelClock(CONST VideoDeviceContext *Context, CONST ModeDescriptor *Mode);
VOID SetExtendedModeRegisters(CONST VideoDeviceContext *Context, CONST ModeDescriptor *Mode,
                              UINT32 Options);
VOID LoadPalette(CONST ModeDescriptor *Mode);
VOID ClearFrameBuffer(CONST VideoDeviceContext *Context, CONST ModeDescriptor *Mode);
// The text mode's own steps.
VOID LoadTextFont(CONST VideoDeviceContext *Context);
VOID SelectFontPlane(VOID);
VOID RestoreTextPlanes(VOID);
VOID ClearTextRow(CONST VideoDeviceContext *Context);
VOID WriteTextSample(CONST VideoDeviceContext *Context);

// Entries 0 to Count - 1 into the DAC, each write paced by a read of the sequencer index port.
VOID LoadDacPalette(CONST DacColour *Entries, UINT32 Count);

// CRC0, CRC1 and the byte that supplies CRBB bits 4-7, indexed by a timing's PixelClockIndex.
struct PixelClockEntry {
  UINT8 Crc0;
  UINT8 Crc1;
  UINT8 Select;
};
#define PIXEL_CLOCK_ENTRIES 16
extern const PixelClockEntry PixelClockTableRevision40[PIXEL_CLOCK_ENTRIES];
extern const PixelClockEntry PixelClockTable[PIXEL_CLOCK_ENTRIES];  // every other revision
