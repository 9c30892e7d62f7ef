// The DAC palettes the mode programming loads: 6-bit red, green and blue levels per entry.
#pragma once

#include "../qelpi/QelPiBase.h"

struct DacColour {
  UINT8 Red;
  UINT8 Green;
  UINT8 Blue;
};

template <UINTN N>
struct DacPalette {
  DacColour Entry[N];
};

// The 16 colours of the text attributes, spread over 64 entries the way the attribute
// controller's palette registers (AR00-AR0F) index them.
extern const DacPalette<64> TextPalette;
// The IBM VGA's default 256-colour palette.
extern const DacPalette<256> Palette256;
