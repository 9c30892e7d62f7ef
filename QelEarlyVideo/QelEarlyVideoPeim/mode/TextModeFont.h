// The font the text mode uploads into the chip's font plane: code page 437 in 8x16 cells, glyph c
// at byte 16c, one byte per pixel row from the top, bit 7 the leftmost pixel. Box-drawing lines
// run to the cell edges so that neighbouring cells join. Read-only data: the module executes in
// place from flash.
#pragma once

#include "../qelpi/QelPiBase.h"

#define TEXT_MODE_FONT_GLYPH_WIDTH 8
#define TEXT_MODE_FONT_GLYPH_ROWS 16

extern const UINT8 TextModeFont[256 * TEXT_MODE_FONT_GLYPH_ROWS];
