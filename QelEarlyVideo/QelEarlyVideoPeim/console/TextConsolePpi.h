// The text console other modules call: six operations in this slot order, each taking only its
// arguments (no interface pointer). 128 x 40 cells of 8 x 19 pixels on the 1024 x 768 screen.
#pragma once

#include "../qelpi/QelPiPeiServices.h"

typedef EFI_STATUS(EFIAPI *TEXT_CONSOLE_CLEAR_SCREEN)(VOID);
typedef EFI_STATUS(EFIAPI *TEXT_CONSOLE_ENABLE_CURSOR)(UINT8 Visible);
typedef VOID(EFIAPI *TEXT_CONSOLE_PUT_CHAR)(UINT8 Column, UINT8 Row, UINT8 Attribute, UINT8 Char);
typedef VOID(EFIAPI *TEXT_CONSOLE_FILL_LINE)(UINT8 Row);
typedef UINT8(EFIAPI *TEXT_CONSOLE_PUT_STRING)(UINT8 Column, UINT8 Row, UINT8 Attribute,
                                                CONST UINT8 *String);
typedef VOID(EFIAPI *TEXT_CONSOLE_PUT_STATUS_LINE)(UINT8 Row, CONST UINT8 *String);

struct TextConsolePpi {
  TEXT_CONSOLE_CLEAR_SCREEN ClearScreen;
  TEXT_CONSOLE_ENABLE_CURSOR EnableCursor;
  TEXT_CONSOLE_PUT_CHAR PutChar;
  TEXT_CONSOLE_FILL_LINE FillLine;
  TEXT_CONSOLE_PUT_STRING PutString;
  TEXT_CONSOLE_PUT_STATUS_LINE PutStatusLine;
};
static_assert(sizeof(TextConsolePpi) == 6 * sizeof(VOID *), "six slots, nothing between them");

extern const TextConsolePpi TextConsole;
extern const EFI_PEI_PPI_DESCRIPTOR TextConsolePpiDescriptor;

// The screen the console draws on and its grid. The grid starts CONSOLE_TOP_LINES below the top
// of the screen, so its 40 rows of 19 lines end exactly on the last line.
#define CONSOLE_SCREEN_WIDTH 1024u
#define CONSOLE_SCREEN_HEIGHT 768u
#define CONSOLE_SCREEN_PITCH 4096u  // bytes per screen line
#define CONSOLE_FRAME_BYTES (CONSOLE_SCREEN_PITCH * CONSOLE_SCREEN_HEIGHT)
#define CONSOLE_COLUMNS 128u
#define CONSOLE_ROWS 40u
#define CONSOLE_TOP_LINES 8u
#define CONSOLE_CELL_WIDTH 8u
#define CONSOLE_CELL_LINES 19u

// Bytes blue, green, red, 0 per entry: an entry read as a little-endian 32-bit value is a pixel.
#define CONSOLE_PALETTE_ENTRIES 16
extern const UINT8 ConsolePalette[CONSOLE_PALETTE_ENTRIES * 4];

// Attribute byte: the high nibble colours the glyph's set bits, the low nibble its clear bits
// (the reverse of the VGA order). The attributes the console itself uses:
#define CONSOLE_ATTRIBUTE_BAND 0x07    // light grey cell, black ink
#define CONSOLE_ATTRIBUTE_STATUS 0x0F  // black on white
#define CONSOLE_ATTRIBUTE_DOT 0x8F     // dark grey on white
#define CONSOLE_BAND_COLUMNS 108u      // the band leaves columns 108-127 to the markers
