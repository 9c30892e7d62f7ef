#include "Palettes.h"

// Each of the three colour bits of an index adds two thirds of full level, each of the next three
// one third: bit 2/5 red, bit 1/4 green, bit 0/3 blue.
static constexpr DacPalette<64> MakeTextPalette() {
  DacPalette<64> Palette{};
  for (UINT32 Index = 0; Index < 64; Index++) {
    Palette.Entry[Index].Red = (UINT8)(((Index & 0x04) ? 0x2A : 0) + ((Index & 0x20) ? 0x15 : 0));
    Palette.Entry[Index].Green = (UINT8)(((Index & 0x02) ? 0x2A : 0) + ((Index & 0x10) ? 0x15 : 0));
    Palette.Entry[Index].Blue = (UINT8)(((Index & 0x01) ? 0x2A : 0) + ((Index & 0x08) ? 0x15 : 0));
  }
  return Palette;
}

static constexpr DacColour VgaBaseColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};

static constexpr UINT8 VgaGreyLevels[16] = {
    0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F,
};

// A block walks the hue circle at one intensity and saturation: from blue through magenta, red,
// yellow, green and cyan back towards blue, four steps between neighbouring corners. Its five
// levels are min < a < b < c < max.
struct HueBlock {
  UINT8 Level[5];
};
static constexpr HueBlock VgaHueBlocks[9] = {
    {{0x00, 0x10, 0x1F, 0x2F, 0x3F}}, {{0x1F, 0x27, 0x2F, 0x37, 0x3F}},
    {{0x2D, 0x31, 0x36, 0x3A, 0x3F}}, {{0x00, 0x07, 0x0E, 0x15, 0x1C}},
    {{0x0E, 0x11, 0x15, 0x18, 0x1C}}, {{0x14, 0x16, 0x18, 0x1A, 0x1C}},
    {{0x00, 0x04, 0x08, 0x0C, 0x10}}, {{0x08, 0x0A, 0x0C, 0x0E, 0x10}},
    {{0x0B, 0x0C, 0x0D, 0x0F, 0x10}},
};

// The 24 colours of a block as level numbers (0 = min ... 4 = max) of red, green and blue.
static constexpr UINT8 HueSteps[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

static constexpr DacPalette<256> MakePalette256() {
  DacPalette<256> Palette{};  // entries 248-255 stay black
  for (UINT32 Index = 0; Index < 16; Index++) {
    Palette.Entry[Index] = VgaBaseColours[Index];
    UINT8 Grey = VgaGreyLevels[Index];
    Palette.Entry[16 + Index] = DacColour{Grey, Grey, Grey};
  }
  for (UINT32 Block = 0; Block < 9; Block++) {
    for (UINT32 Step = 0; Step < 24; Step++) {
      CONST UINT8 *Level = VgaHueBlocks[Block].Level;
      Palette.Entry[32 + 24 * Block + Step] =
          DacColour{Level[HueSteps[Step][0]], Level[HueSteps[Step][1]], Level[HueSteps[Step][2]]};
    }
  }
  return Palette;
}

extern constexpr DacPalette<64> TextPalette = MakeTextPalette();
extern constexpr DacPalette<256> Palette256 = MakePalette256();
