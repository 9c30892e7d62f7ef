#include "ModeProgramming.h"

#include "../chip/ChipRegisterAccess.h"
#include "../pcipath/FrameBufferBase.h"
#include "../platform/PlatformServices.h"
#include "TextModeFont.h"

// Only the indices that the timing records use carry a clock; no mode selects the others.
extern constexpr PixelClockEntry PixelClockTableRevision40[PIXEL_CLOCK_ENTRIES] = {
    {0x40, 0x38, 0x73},  // 0: 640x480, 720x400
    {}, {}, {},
    {0x31, 0x28, 0x73},  // 4: 800x600
    {}, {}, {},
    {0x40, 0x68, 0x53},  // 8: 1024x768
    {}, {}, {},
    {0x35, 0x60, 0x63},  // 12: 1280x1024
    {}, {},
    {0x35, 0x60, 0x53},  // 15: 1600x1200
};
extern constexpr PixelClockEntry PixelClockTable[PIXEL_CLOCK_ENTRIES] = {
    {0x2C, 0xE7, 0x03},  // 0
    {}, {}, {},
    {0xEE, 0x67, 0x01},  // 4
    {}, {}, {},
    {0x80, 0x64, 0x00},  // 8
    {}, {}, {},
    {0x8E, 0x62, 0x00},  // 12
    {}, {},
    {0x6A, 0x22, 0x00},  // 15
};
static CONST CHAR8 TextSample[] = "ASPEED Text Mode Sample!!";
#define TEXT_ATTRIBUTE_LIGHT_GREY 0x07
#define TEXT_BUFFER_OFFSET 0x8000
#define TEXT_ROW_BYTES 160  // 80 cells of character and attribute
#define FONT_SLOT_BYTES 32  // the font plane keeps room for 32-row glyphs

static inline VOID WriteCrtc(UINT8 Index, UINT32 Value) {
  WriteIndexedRegister(VGA_CRTC_INDEX, Index, (UINT8)Value);
}
static inline VOID ModifyCrtc(UINT8 Index, UINT8 KeepMask, UINT32 SetBits) {
  ModifyIndexedRegister(VGA_CRTC_INDEX, Index, KeepMask, (UINT8)SetBits);
}
static inline VOID WriteSequencer(UINT8 Index, UINT8 Value) {
  WriteIndexedRegister(VGA_SEQUENCER_INDEX, Index, Value);
}
static inline VOID WriteGraphics(UINT8 Index, UINT8 Value) {
  WriteIndexedRegister(VGA_GRAPHICS_INDEX, Index, Value);
}

// Bit From of Value, moved to bit To of an overflow register.
static inline UINT8 OverflowBit(UINT32 Value, UINT32 From, UINT32 To) {
  return (UINT8)(((Value >> From) & 1u) << To);
}

VOID ScreenOff(VOID) { ModifyIndexedRegister(VGA_SEQUENCER_INDEX, 0x01, 0xDF, 0x20); }

VOID ScreenOn(VOID) { ModifyIndexedRegister(VGA_SEQUENCER_INDEX, 0x01, 0xDF, 0x00); }

// A previous mode's overflow, offset and clock bits must not leak into the next one.
VOID ResetExtendedCrtc(VOID) {
  WriteCrtc(0xAC, 0x00);
  WriteCrtc(0xAD, 0x00);
  WriteCrtc(0xAE, 0x00);
  WriteCrtc(0xAF, 0x00);
  WriteCrtc(0xB0, 0x00);
  ModifyCrtc(0xBB, 0x0F, 0x00);
}

VOID LoadStandardRegisters(CONST ModeDescriptor *Mode) {
  CONST StandardRegisterSet *Set = Mode->StandardRegisters;
  PortWrite8(VGA_MISC_OUTPUT_WRITE, Set->MiscOutput);
  WriteSequencer(0x00, 0x03);
  for (UINT8 Index = 0; Index < 4; Index++) {
    // SR01 keeps the screen-off bit: the screen stays blank until the mode is complete.
    UINT8 Value = Set->Sequencer[Index];
    WriteSequencer((UINT8)(Index + 1), Index == 0 ? (UINT8)(Value | 0x20) : Value);
  }
  ModifyCrtc(0x11, 0x7F, 0x00);  // lift the write protection of CR00-CR07
  for (UINT8 Index = 0; Index < 25; Index++) {
    WriteCrtc(Index, Set->Crtc[Index]);
  }
  // The attribute controller takes index and value on one port; the status read sets its toggle
  // back to "index".
  PortRead8(VGA_INPUT_STATUS_1);
  for (UINT8 Index = 0; Index < 20; Index++) {
    PortWrite8(VGA_ATTRIBUTE_PORT, Index);
    PortWrite8(VGA_ATTRIBUTE_PORT, Set->Attribute[Index]);
  }
  PortWrite8(VGA_ATTRIBUTE_PORT, 0x14);
  PortWrite8(VGA_ATTRIBUTE_PORT, 0x00);
  PortRead8(VGA_INPUT_STATUS_1);
  PortWrite8(VGA_ATTRIBUTE_PORT, 0x20);  // palette address source: the display reads AR00-AR0F
  for (UINT8 Index = 0; Index < 9; Index++) {
    WriteGraphics(Index, Set->Graphics[Index]);
  }
}

// Each register takes the low eight bits of its value; the higher bits go to the overflow
// registers, which are written once all their bits are collected.
VOID SetCrtcTiming(CONST ModeDescriptor *Mode) {
  CONST ModeTiming *Timing = Mode->Timing;
  UINT32 Hb = (Timing->Flags & MODE_TIMING_HORIZONTAL_BORDER) != 0 ? 8 : 0;
  UINT32 Vb = (Timing->Flags & MODE_TIMING_VERTICAL_BORDER) != 0 ? 8 : 0;
  UINT32 HorizontalSyncStart = Timing->HorizontalDisplay - 1 + Hb + Timing->HorizontalFrontPorch;
  UINT32 VerticalSyncStart = Timing->VerticalDisplay - 1 + Vb + Timing->VerticalFrontPorch;
  UINT8 Crac = 0;
  UINT8 Crad = 0;
  UINT8 Cr07 = 0;
  UINT8 Cr09 = 0;
  UINT8 Crae = 0x80;

  ModifyCrtc(0x11, 0x7F, 0x00);

  UINT32 Ht = (Timing->HorizontalTotal >> 3) - 5;
  WriteCrtc(0x00, Ht);
  Crac |= OverflowBit(Ht, 8, 0);

  UINT32 Hde = (Timing->HorizontalDisplay >> 3) - 1;
  WriteCrtc(0x01, Hde);
  Crac |= OverflowBit(Hde, 8, 2);

  UINT32 Hbs = ((Timing->HorizontalDisplay + Hb) >> 3) - 1;
  WriteCrtc(0x02, Hbs);
  Crac |= OverflowBit(Hbs, 8, 4);

  UINT32 Hbe = (((Timing->HorizontalTotal - Hb) >> 3) - 1) & 0x7F;
  ModifyCrtc(0x03, 0xE0, Hbe & 0x1F);
  Crad |= OverflowBit(Hbe, 6, 0);

  UINT32 Hss = HorizontalSyncStart >> 3;
  WriteCrtc(0x04, Hss);
  Crac |= OverflowBit(Hss, 8, 6);

  UINT32 Hse = ((HorizontalSyncStart + Timing->HorizontalSyncWidth) >> 3) & 0x3F;
  ModifyCrtc(0x05, 0x60, (Hse & 0x1F) | OverflowBit(Hbe, 5, 7));
  Crad |= OverflowBit(Hse, 5, 2);

  WriteCrtc(0xAC, Crac);
  WriteCrtc(0xAD, Crad);

  UINT32 Vt = Timing->VerticalTotal - 2;
  WriteCrtc(0x06, Vt);
  Cr07 |= OverflowBit(Vt, 8, 0) | OverflowBit(Vt, 9, 5);
  Crae |= OverflowBit(Vt, 10, 0);

  UINT32 Vss = VerticalSyncStart;
  WriteCrtc(0x10, Vss);
  Cr07 |= OverflowBit(Vss, 8, 2) | OverflowBit(Vss, 9, 7);
  Crae |= OverflowBit(Vss, 10, 3);

  UINT32 Vse = (VerticalSyncStart + Timing->VerticalSyncWidth) & 0x3F;
  ModifyCrtc(0x11, 0x70, Vse & 0x0F);
  Crae |= OverflowBit(Vse, 4, 5) | OverflowBit(Vse, 5, 6);

  UINT32 Vde = Timing->VerticalDisplay - 1;
  WriteCrtc(0x12, Vde);
  Cr07 |= OverflowBit(Vde, 8, 1) | OverflowBit(Vde, 9, 6);
  Crae |= OverflowBit(Vde, 10, 1);

  UINT32 Vbs = Timing->VerticalDisplay - 1 + Vb;
  WriteCrtc(0x15, Vbs);
  Cr07 |= OverflowBit(Vbs, 8, 3);
  Cr09 |= OverflowBit(Vbs, 9, 5);
  Crae |= OverflowBit(Vbs, 10, 2);

  UINT32 Vbe = Timing->VerticalTotal - Vb - 1;
  WriteCrtc(0x16, Vbe);
  Crae |= OverflowBit(Vbe, 8, 4);

  WriteCrtc(0x07, Cr07);
  ModifyCrtc(0x09, 0xDF, Cr09);
  WriteCrtc(0xAE, Crae);
  ModifyCrtc(0x11, 0x7F, 0x80);  // write protection back on
}

static UINT32 BytesPerPixel(CONST ModeDescriptor *Mode) { return (Mode->BitsPerPixel + 7) >> 3; }

// In units of 8 bytes; CR13 takes bits 0-7, CRB0 bits 8-13.
static UINT32 LineOffset(CONST ModeDescriptor *Mode) {
  UINT32 BytesPerLine = BytesPerPixel(Mode) * Mode->Width;
  return (BytesPerLine >> 3) & 0xFFFF;
}

VOID SetLineOffset(CONST ModeDescriptor *Mode) {
  UINT32 Offset = LineOffset(Mode);
  WriteCrtc(0x13, Offset & 0xFF);
  WriteCrtc(0xB0, (Offset >> 8) & 0x3F);
}

UINT32 ModePitchBytes(CONST ModeDescriptor *Mode) { return (LineOffset(Mode) & 0x3FFF) * 8; }

VOID SetPixelClock(CONST VideoDeviceContext *Context, CONST ModeDescriptor *Mode) {
  UINT32 Index = Mode->Timing->PixelClockIndex;
  if (Index >= PIXEL_CLOCK_ENTRIES) {
    return;
  }
  BOOLEAN Revision40 = Context->Revision == 0x40;
  CONST PixelClockEntry *Clock = Revision40 ? &PixelClockTableRevision40[Index]
                                            : &PixelClockTable[Index];
  // The two clock generators keep their post-divider in different bits of the third byte.
  UINT8 Select = Revision40 ? (UINT8)(Clock->Select & 0xF0)
                            : (UINT8)(((Clock->Select & 0x03) << 4) | (Clock->Select & 0xC0));
  WriteCrtc(0xC0, Clock->Crc0);
  WriteCrtc(0xC1, Clock->Crc1);
  ModifyCrtc(0xBB, 0x0F, Select);
}

VOID SetExtendedModeRegisters(CONST VideoDeviceContext *Context, CONST ModeDescriptor *Mode,
                              UINT32 Options) {
  UINT8 DepthCode = 0;
  UINT8 Cra0Bits = 0x00;
  UINT8 Cra3 = 0x00;
  switch (Mode->BitsPerPixel) {
    case 8:
      DepthCode = 1;
      Cra0Bits = 0x70;
      Cra3 = 0x01;
      break;
    case 15:
    case 16:
      DepthCode = 2;
      Cra0Bits = 0x70;
      Cra3 = 0x04;
      break;
    case 32:
      DepthCode = 3;
      Cra0Bits = 0x70;
      Cra3 = 0x08;
      break;
    default:  // the text mode, and any depth the chip has no code for
      break;
  }
  if ((Options & SET_MODE_OPTION_CRA3_BIT7) != 0) {
    Cra3 |= 0x80;
  }
  ModifyCrtc(0xA0, 0x8F, Cra0Bits);
  WriteCrtc(0xA3, Cra3);
  ModifyCrtc(0xA8, 0xFD, 0x00);
  if (Context->Revision >= 0x20) {
    WriteCrtc(0xA7, 0x78);
    WriteCrtc(0xA6, 0x60);
  } else {
    WriteCrtc(0xA7, 0x3F);
    WriteCrtc(0xA6, 0x2F);
  }
  if (Mode->BitsPerPixel > TEXT_MODE_BITS_PER_PIXEL) {
    WriteCrtc(0x8C, (UINT32)DepthCode << 4);
    WriteCrtc(0x8D, Mode->Timing->RateIndex);
    WriteCrtc(0x8E, Mode->Timing->ModeCode);
  }
}

VOID LoadDacPalette(CONST DacColour *Entries, UINT32 Count) {
  for (UINT32 Index = 0; Index < Count; Index++) {
    PortWrite8(VGA_DAC_WRITE_INDEX, (UINT8)Index);
    PortRead8(VGA_SEQUENCER_INDEX);
    PortWrite8(VGA_DAC_DATA, Entries[Index].Red);
    PortRead8(VGA_SEQUENCER_INDEX);
    PortWrite8(VGA_DAC_DATA, Entries[Index].Green);
    PortRead8(VGA_SEQUENCER_INDEX);
    PortWrite8(VGA_DAC_DATA, Entries[Index].Blue);
    PortRead8(VGA_SEQUENCER_INDEX);
  }
}

// Direct-colour modes bypass the DAC palette, so they load none.
VOID LoadPalette(CONST ModeDescriptor *Mode) {
  if (Mode->BitsPerPixel == TEXT_MODE_BITS_PER_PIXEL) {
    LoadDacPalette(TextPalette.Entry, 64);
  } else if (Mode->BitsPerPixel == 8) {
    LoadDacPalette(Palette256.Entry, 256);
  }
}

// Plane 2 alone, addressed linearly: where the text mode looks up its glyphs.
VOID SelectFontPlane(VOID) {
  WriteSequencer(0x02, 0x04);
  WriteSequencer(0x04, 0x07);
  WriteGraphics(0x04, 0x02);
  WriteGraphics(0x05, 0x00);
  WriteGraphics(0x06, 0x04);
}

// Planes 0 and 1 interleaved (character and attribute) at 0xB8000 again.
VOID RestoreTextPlanes(VOID) {
  WriteSequencer(0x02, 0x03);
  WriteSequencer(0x04, 0x03);
  WriteGraphics(0x04, 0x00);
  WriteGraphics(0x05, 0x10);
  WriteGraphics(0x06, 0x0E);
}

VOID LoadTextFont(CONST VideoDeviceContext *Context) {
  SelectFontPlane();
  for (UINT32 Glyph = 0; Glyph < 256; Glyph++) {
    UINT32 Slot = Context->LegacyVgaWindow + FONT_SLOT_BYTES * Glyph;
    for (UINT32 Row = 0; Row < TEXT_MODE_FONT_GLYPH_ROWS; Row++) {
      MemoryWrite8(Slot + Row, TextModeFont[TEXT_MODE_FONT_GLYPH_ROWS * Glyph + Row]);
    }
  }
  RestoreTextPlanes();
}

VOID ClearTextRow(CONST VideoDeviceContext *Context) {
  UINT32 Row = Context->LegacyTextWindow + TEXT_BUFFER_OFFSET;
  for (UINT32 Offset = 0; Offset < TEXT_ROW_BYTES; Offset++) {
    MemoryWrite8(Row + Offset, 0);
  }
}

VOID WriteTextSample(CONST VideoDeviceContext *Context) {
  WriteCrtc(0x0A, 0x20);  // cursor off
  UINT32 Cell = Context->LegacyTextWindow + TEXT_BUFFER_OFFSET;
  for (UINT32 Index = 0; TextSample[Index] != 0; Index++, Cell += 2) {
    MemoryWrite8(Cell, (UINT8)TextSample[Index]);
    MemoryWrite8(Cell + 1, TEXT_ATTRIBUTE_LIGHT_GREY);
  }
}

// 32-bit writes: a quarter of the device accesses of a byte loop for the same zeroed bytes.
VOID ClearFrameBuffer(CONST VideoDeviceContext *Context, CONST ModeDescriptor *Mode) {
  UINT32 Size = BytesPerPixel(Mode) * Mode->Height * Mode->Width;
  UINT32 Address = Context->FrameBufferBase;
  // BAR0 as found: a device that answers 0 there has not been placed, and 0 is low memory.
  if (!FrameBufferRangeDrawable(Address, Size)) {
    return;
  }
  UINT32 End = Address + Size;
  for (; End - Address >= 4; Address += 4) {
    MemoryWrite32(Address, 0);
  }
  for (; Address != End; Address++) {
    MemoryWrite8(Address, 0);
  }
}

BOOLEAN SetMode(VideoDeviceContext *Context, CONST CHAR8 *ModeName, UINT32 Options) {
  ModeDescriptor Mode;
  if (!FindMode(ModeName, &Mode)) {
    return FALSE;
  }
  ScreenOff();
  if (Mode.BitsPerPixel == TEXT_MODE_BITS_PER_PIXEL) {
    ResetExtendedCrtc();
    LoadStandardRegisters(&Mode);
    SetExtendedModeRegisters(Context, &Mode, Options);
    LoadPalette(&Mode);
    LoadTextFont(Context);
    ClearTextRow(Context);
    WriteTextSample(Context);
  } else {
    ResetExtendedCrtc();
    LoadStandardRegisters(&Mode);
    SetCrtcTiming(&Mode);
    SetLineOffset(&Mode);
    SetPixelClock(Context, &Mode);
    SetExtendedModeRegisters(Context, &Mode, Options);
    LoadPalette(&Mode);
    ClearFrameBuffer(Context, &Mode);
  }
  ScreenOn();
  return TRUE;
}
