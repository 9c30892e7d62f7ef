// Mode lookup by name, and the constant tables the mode programming works from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QelEarlyVideo/QelEarlyVideoPeim/mode/ModeTable.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/mode/Palettes.h"

namespace {

// The tests look modes up through FindMode and compare the descriptor it fills with the rows of
// the constant tables, then read ModeTable and the two palettes directly. Registers and timings
// are matched by address, so a mode has to point at the shared table itself, and an equal copy
// would fail. The tests share no state, and each lookup starts from a zeroed descriptor.
struct FoundCase {
  const char* name;
  uint32_t width, height, bpp;
  const StandardRegisterSet* registers;
  const ModeTiming* timing;
};

TEST(ModeTable, EveryNamedModeIsFoundWithItsTables) {
  const FoundCase cases[] = {
      {"mode3+", 720, 400, 1, &TextModeRegisters, &Timing640x480},
      {"640x480x8", 640, 480, 8, &Registers8Bpp, &Timing640x480},
      {"640x480x16", 640, 480, 16, &Registers16Bpp, &Timing640x480},
      {"640x480x32", 640, 480, 32, &Registers32Bpp, &Timing640x480},
      {"800x600x8", 800, 600, 8, &Registers8Bpp, &Timing800x600},
      {"800x600x16", 800, 600, 16, &Registers16Bpp, &Timing800x600},
      {"800x600x32", 800, 600, 32, &Registers32Bpp, &Timing800x600},
      {"1024x768x8", 1024, 768, 8, &Registers8Bpp, &Timing1024x768},
      {"1024x768x16", 1024, 768, 16, &Registers16Bpp, &Timing1024x768},
      {"1024x768x32", 1024, 768, 32, &Registers32Bpp, &Timing1024x768},
      {"1280x1024x8", 1280, 1024, 8, &Registers8Bpp, &Timing1280x1024},
      {"1280x1024x16", 1280, 1024, 16, &Registers16Bpp, &Timing1280x1024},
      {"1280x1024x32", 1280, 1024, 32, &Registers32Bpp, &Timing1280x1024},
      {"1600x1200x8", 1600, 1200, 8, &Registers8Bpp, &Timing1600x1200},
      {"1600x1200x16", 1600, 1200, 16, &Registers16Bpp, &Timing1600x1200},
      {"1600x1200x32", 1600, 1200, 32, &Registers32Bpp, &Timing1600x1200},
  };
  for (const FoundCase& c : cases) {
    ModeDescriptor mode{};
    // ASSERT ends the test at the first name that is missing, because the remaining checks would
    // only compare a descriptor that was never filled.
    ASSERT_TRUE(FindMode(c.name, &mode)) << c.name;
    EXPECT_EQ(mode.Width, c.width) << c.name;
    EXPECT_EQ(mode.Height, c.height) << c.name;
    EXPECT_EQ(mode.BitsPerPixel, c.bpp) << c.name;
    EXPECT_EQ(mode.StandardRegisters, c.registers) << c.name;
    EXPECT_EQ(mode.Timing, c.timing) << c.name;
  }
}

TEST(ModeTable, DefaultModeCarriesTheTimingOf1024) {
  ModeDescriptor mode{};
  ASSERT_TRUE(FindMode("1024x768x32", &mode));
  // Timing belongs to the resolution, not the depth: the x8 and x16 modes of 1024x768 point at the
  // same Timing1024x768, so changing these values affects all three.
  EXPECT_EQ(mode.Timing->PixelClockIndex, 8u);
  EXPECT_EQ(mode.Timing->RateIndex, 1u);
  EXPECT_EQ(mode.Timing->ModeCode, 0x31u);
}

// Exact, case-sensitive names; the table's closing entry and anything longer than a name field
// never match.
TEST(ModeTable, NamesNotInTheTableAreNotFound) {
  // Near misses on both sides of the twelve-character field: "1280x1024x160" has thirteen
  // characters and its first twelve spell a real mode, so a comparison that stopped at the field's
  // end would wrongly accept it. "1600x1200x3" is a bare prefix of a real name.
  const char* names[] = {"end",          "",           "mode3",         "1024x768",
                         "1024X768X32",  "1024x768x32 ", " 1024x768x32", "1600x1200x32x",
                         "1600x1200x3",  "mode3+\t",    "1280x1024x160", "MODE3+"};
  for (const char* name : names) {
    ModeDescriptor mode{};
    EXPECT_FALSE(FindMode(name, &mode)) << '"' << name << '"';
  }
  ModeDescriptor mode{};
  // A null name or a null result pointer is reported as not found, even when the name itself
  // exists.
  EXPECT_FALSE(FindMode(nullptr, &mode));
  EXPECT_FALSE(FindMode("mode3+", nullptr));
}

// Twelve-character names fill their field with no terminator, and the table ends with "end".
TEST(ModeTable, FullLengthNamesHaveNoTerminator) {
  // The length is given explicitly because a string comparison would run past the field into
  // whatever follows it.
  EXPECT_EQ(std::memcmp(ModeTable[11].Name, "1280x1024x16", 12), 0);
  EXPECT_EQ(std::memcmp(ModeTable[15].Name, "1600x1200x32", 12), 0);
  // "end" is shorter than the field, so it is terminated and can be read as an ordinary string.
  EXPECT_EQ(std::string(ModeTable[16].Name), "end");
}

bool SixBit(const DacColour& c) { return c.Red <= 0x3F && c.Green <= 0x3F && c.Blue <= 0x3F; }
bool Same(const DacColour& a, const DacColour& b) {
  return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

// Index bits 0 to 2 add 0x2A to blue, green and red, and bits 3 to 5 add 0x15 in the same order.
// Entry 0x3C sets bits 2 to 5, giving red 0x2A + 0x15 = 0x3F and 0x15 for green and blue.
TEST(ModeTable, TextPaletteMixesTwoIntensitiesPerColour) {
  struct Case {
    int index;
    DacColour colour;
  } cases[] = {{0x00, {0x00, 0x00, 0x00}}, {0x01, {0x00, 0x00, 0x2A}}, {0x07, {0x2A, 0x2A, 0x2A}},
               {0x14, {0x2A, 0x15, 0x00}}, {0x38, {0x15, 0x15, 0x15}}, {0x3C, {0x3F, 0x15, 0x15}},
               {0x3F, {0x3F, 0x3F, 0x3F}}, {0x22, {0x15, 0x2A, 0x00}}};
  for (const Case& c : cases) {
    EXPECT_TRUE(Same(TextPalette.Entry[c.index], c.colour)) << "entry " << c.index;
  }
  for (const DacColour& c : TextPalette.Entry) EXPECT_TRUE(SixBit(c));
}

// Spot checks against the well-known default VGA palette, and the black tail.
TEST(ModeTable, Palette256IsTheDefaultVgaPalette) {
  struct Case {
    int index;
    DacColour colour;
  } cases[] = {
      {6, {0x2A, 0x15, 0x00}},    {15, {0x3F, 0x3F, 0x3F}},  {16, {0x00, 0x00, 0x00}},
      {23, {0x18, 0x18, 0x18}},   {31, {0x3F, 0x3F, 0x3F}},  {32, {0x00, 0x00, 0x3F}},
      {36, {0x3F, 0x00, 0x3F}},   {40, {0x3F, 0x00, 0x00}},  {44, {0x3F, 0x3F, 0x00}},
      {48, {0x00, 0x3F, 0x00}},   {52, {0x00, 0x3F, 0x3F}},  {55, {0x00, 0x10, 0x3F}},
      {56, {0x1F, 0x1F, 0x3F}},   {104, {0x00, 0x00, 0x1C}}, {112, {0x1C, 0x00, 0x00}},
      {176, {0x00, 0x00, 0x10}},  {247, {0x0B, 0x0C, 0x10}}, {248, {0x00, 0x00, 0x00}},
      {255, {0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Same(Palette256.Entry[c.index], c.colour)) << "entry " << c.index;
  }
  // The spot checks cover few entries, so this loop holds every component of the whole table to
  // the six-bit maximum, 0x3F.
  for (const DacColour& c : Palette256.Entry) EXPECT_TRUE(SixBit(c));
}

}  // namespace
