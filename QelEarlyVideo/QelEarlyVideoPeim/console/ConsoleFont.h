// The console's built-in font: 256 glyphs in 8x19 cells, glyph n at byte 19n, one byte per line
// from the top, bit 7 the leftmost pixel. Codes 0-32 and 160 are blank, 127-159 show capital O
// except 141 and 156, 161-255 are Latin-1. Lines 0, 17 and 18 stay empty, so text rows never touch.
// Read-only data: the module executes in place from flash.
#pragma once

#include "../qelpi/QelPiBase.h"

#define CONSOLE_FONT_GLYPH_WIDTH 8
#define CONSOLE_FONT_GLYPH_LINES 19

extern const UINT8 ConsoleFont[256 * CONSOLE_FONT_GLYPH_LINES];
