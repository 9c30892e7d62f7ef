// The text console: glyphs from the built-in font drawn straight into the linear frame buffer.
// It keeps no state; the frame-buffer base is read from its platform value at every use, because
// the placement check may move it between two characters.
//
// Out-of-range calls. Callers are other modules, so nothing here trusts a position: a cell
// outside the 128 x 40 grid is dropped (not clipped to the edge, which would draw a character
// where the caller did not ask for one, and not wrapped, which would overwrite another row), and a
// string stops at the first character that would fall outside the grid. A row holds 128 cells, so
// the 8-bit count of a string can never wrap and every string ends, terminated or not. Together
// these keep every write inside the 1024 x 768 frame for any arguments.
//
// Without a device. When the bring-up found no graphics device the console is installed all the
// same (its users need not care), but it draws nothing and touches no hardware: PutChar and
// FillLine do nothing, PutString draws no character and returns 0, and ClearScreen and
// EnableCursor return EFI_NOT_FOUND, which is how a caller can tell that there is no screen.
#include "TextConsolePpi.h"

#include "../pcipath/BridgePath.h"
#include "../pcipath/FrameBufferBase.h"
#include "../pcipath/VideoDevice.h"
#include "../platform/ModuleGuids.h"
#include "../platform/PciConfig.h"
#include "../platform/PeiServicesLib.h"
#include "../platform/PlatformServices.h"
#include "ConsoleFont.h"

const UINT8 ConsolePalette[CONSOLE_PALETTE_ENTRIES * 4] = {
    0x00, 0x00, 0x00, 0x00,  // 0 black
    0x98, 0x00, 0x00, 0x00,  // 1 blue
    0x00, 0x98, 0x00, 0x00,  // 2 green
    0x98, 0x98, 0x00, 0x00,  // 3 cyan
    0x00, 0x00, 0x98, 0x00,  // 4 red
    0x98, 0x00, 0x98, 0x00,  // 5 magenta
    0x00, 0x40, 0x80, 0x00,  // 6 brown
    0x98, 0x98, 0x98, 0x00,  // 7 light grey
    0x10, 0x10, 0x10, 0x00,  // 8 dark grey
    0xFF, 0x10, 0x10, 0x00,  // 9 light blue
    0x10, 0xFF, 0x10, 0x00,  // 10 light green
    0xFF, 0xFF, 0xE0, 0x00,  // 11 light cyan
    0x10, 0x10, 0xFF, 0x00,  // 12 light red
    0xF0, 0x10, 0xFF, 0x00,  // 13 light magenta
    0x10, 0xFF, 0xFF, 0x00,  // 14 yellow
    0xFF, 0xFF, 0xFF, 0x00,  // 15 white
};

#define CRTC_INDEX_PORT 0x3D4
#define CRTC_DATA_PORT 0x3D5
#define CRTC_CURSOR_START 0x0A
#define CURSOR_START_OFF 0x20  // bit 5: the cursor is not shown

#define CURSOR_HIDE 0
#define CURSOR_SHOW 1

static UINT32 PaletteColour(UINT32 Index) {
  CONST UINT8 *Entry = &ConsolePalette[Index * 4];
  return (UINT32)Entry[0] | ((UINT32)Entry[1] << 8) | ((UINT32)Entry[2] << 16) |
         ((UINT32)Entry[3] << 24);
}

// The frame-buffer base comes from a platform value that any module may write. A base of 0, or one
// so close to the top of the address space that the frame would wrap into low memory (the
// interrupt vectors, the boot's own data), is not drawn at all; nor is any base once the token
// has shown that it is not the frame-buffer base of this platform.
static BOOLEAN FrameBaseUsable(UINT32 Base) { return FrameBufferUsable(Base, CONSOLE_FRAME_BYTES); }

// Another module may have reset or renumbered the buses since the bring-up; the graphics function
// then answers no configuration read, and drawing would go nowhere until the path is open again.
static VOID RepairPathIfDeviceGone(VOID) {
  if (!VideoDeviceAbsent() && PciConfigRead16(VIDEO_PCI_ADDRESS) == 0xFFFF) {
    ProgramVideoBridgePath();
  }
}

// A cell outside the grid is dropped before the placement check: the check exists so that the
// pixels of a character land in the device's memory, and a dropped character has no pixels. A
// call that draws nothing thus touches no hardware at all.
static VOID EFIAPI ConsolePutChar(UINT8 Column, UINT8 Row, UINT8 Attribute, UINT8 Char) {
  if (Column >= CONSOLE_COLUMNS || Row >= CONSOLE_ROWS || VideoDeviceAbsent()) {
    return;
  }
  UpdateFrameBufferPlacement();
  UINT32 Ink = PaletteColour(Attribute >> 4);
  UINT32 Background = PaletteColour(Attribute & 0x0F);
  // Read after the placement check, so that a move it makes already holds for this character.
  UINT32 Base = PcdDatabaseGet32(PCD_FRAME_BUFFER_BASE);
  if (!FrameBaseUsable(Base)) {
    return;
  }
  UINT32 Line = Base + ((UINT32)Row * CONSOLE_CELL_LINES + CONSOLE_TOP_LINES) * CONSOLE_SCREEN_PITCH +
                (UINT32)Column * CONSOLE_CELL_WIDTH * 4;
  CONST UINT8 *Glyph = &ConsoleFont[(UINT32)Char * CONSOLE_FONT_GLYPH_LINES];
  // Every pixel of the cell is written, clear bits included, so a character replaces whatever the
  // cell showed before without a separate erase.
  for (UINT32 GlyphLine = 0; GlyphLine < CONSOLE_FONT_GLYPH_LINES; GlyphLine++) {
    UINT32 Bits = Glyph[GlyphLine];
    for (UINT32 X = 0; X < CONSOLE_CELL_WIDTH; X++) {
      MemoryWrite32(Line + X * 4, (Bits & (0x80u >> X)) != 0 ? Ink : Background);
    }
    Line += CONSOLE_SCREEN_PITCH;
  }
}

// Lines 0-7, which no cell reaches, are cleared too. There is no placement or device check: the
// clear goes wherever the base points now, and the next character drawn runs the checks anyway.
static EFI_STATUS EFIAPI ConsoleClearScreen(VOID) {
  if (VideoDeviceAbsent()) {
    return EFI_NOT_FOUND;
  }
  UINT32 Base = PcdDatabaseGet32(PCD_FRAME_BUFFER_BASE);
  if (!FrameBaseUsable(Base)) {
    return EFI_SUCCESS;
  }
  for (UINT32 Offset = 0; Offset < CONSOLE_FRAME_BYTES; Offset += 4) {
    MemoryWrite32(Base + Offset, 0);
  }
  return EFI_SUCCESS;
}

// Any value other than hide or show keeps the cursor as it is, but the register is rewritten all
// the same, so every call makes the same four accesses whatever its argument.
// Without the device the VGA ports belong to whatever else the board decodes there.
static EFI_STATUS EFIAPI ConsoleEnableCursor(UINT8 Visible) {
  if (VideoDeviceAbsent()) {
    return EFI_NOT_FOUND;
  }
  PortWrite8(CRTC_INDEX_PORT, CRTC_CURSOR_START);
  UINT8 CursorStart = PortRead8(CRTC_DATA_PORT);
  if (Visible == CURSOR_HIDE) {
    CursorStart |= CURSOR_START_OFF;
  } else if (Visible == CURSOR_SHOW) {
    CursorStart &= (UINT8)~CURSOR_START_OFF;
  }
  PortWrite8(CRTC_INDEX_PORT, CRTC_CURSOR_START);
  PortWrite8(CRTC_DATA_PORT, CursorStart);
  return EFI_SUCCESS;
}

// The band stops short of the right edge: columns 108-127 carry the markers and the checkpoint
// digits, which a status line must not wipe.
static VOID EFIAPI ConsoleFillLine(UINT8 Row) {
  RepairPathIfDeviceGone();
  for (UINT32 Column = 0; Column < CONSOLE_BAND_COLUMNS; Column++) {
    ConsolePutChar((UINT8)Column, Row, CONSOLE_ATTRIBUTE_BAND, ' ');
  }
}

// The grid position is tested before a byte is read, so the string is read only as far as it is
// drawn (plus its ending zero): a buffer that ends without a zero right at the edge of the grid,
// or a call on a row outside the grid, never reads beyond what the caller meant to show. A null
// string is an empty one.
static UINT8 EFIAPI ConsolePutString(UINT8 Column, UINT8 Row, UINT8 Attribute,
                                     CONST UINT8 *String) {
  RepairPathIfDeviceGone();
  if (String == nullptr || Row >= CONSOLE_ROWS || VideoDeviceAbsent()) {
    return 0;
  }
  UINT32 Count = 0;
  while ((UINT32)Column + Count < CONSOLE_COLUMNS) {
    UINT8 Char = String[Count];
    if (Char == 0) {
      break;
    }
    ConsolePutChar((UINT8)(Column + Count), Row, Attribute, Char);
    Count++;
  }
  return (UINT8)Count;
}

// A message of 128 characters fills the row; its dot then falls outside the grid and is dropped.
static VOID EFIAPI ConsolePutStatusLine(UINT8 Row, CONST UINT8 *String) {
  ConsoleFillLine(Row);
  UINT8 Drawn = ConsolePutString(0, Row, CONSOLE_ATTRIBUTE_STATUS, String);
  ConsolePutChar(Drawn, Row, CONSOLE_ATTRIBUTE_DOT, '.');
}

const TextConsolePpi TextConsole = {ConsoleClearScreen, ConsoleEnableCursor, ConsolePutChar,
                                    ConsoleFillLine,    ConsolePutString,    ConsolePutStatusLine};

const EFI_PEI_PPI_DESCRIPTOR TextConsolePpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
    (EFI_GUID *)&TextConsolePpiGuid, (VOID *)&TextConsole};
