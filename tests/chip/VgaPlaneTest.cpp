// The legacy windows onto the four VGA planes: which plane and offset a byte lands in, and how
// the graphics controller combines it with the latches.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "chip/ChipModelSupport.h"

using chipmodel::ChipPorts;

namespace {

class VgaPlanes : public ::testing::Test {
 protected:
  // With every bit of GR08 set, written bytes reach the planes whole; a cleared bit would take its
  // value from the latch instead.
  void SetUp() override {
    p.enable(ExtendedCrtcUnlock);
    p.gr(0x08, 0xFF);
  }
  // Fails the test if the window does not claim the address, so checks for refused addresses call
  // the chip directly.
  void write8(uint32_t address, uint8_t value) {
    EXPECT_TRUE(p.chip().legacyMemoryWrite(address, 1, value)) << std::hex << address;
  }
  // A read also loads the four latches, which the write-mode test relies on.
  uint8_t read8(uint32_t address) {
    uint32_t value = 0;
    EXPECT_TRUE(p.chip().legacyMemoryRead(address, 1, value)) << std::hex << address;
    return static_cast<uint8_t>(value);
  }
  uint8_t plane(unsigned index, uint32_t offset) { return p.chip().plane(index)[offset]; }
  ChipPorts p;
};

// Each glyph has a 32-byte slot, so character 0x41 starts at plane offset 0x820. The byte at
// 0xAFFFF checks the last offset of the 64 KiB window.
TEST_F(VgaPlanes, FontUploadLandsInPlaneTwo) {
  p.selectFontPlane();
  for (uint32_t i = 0; i < 16; i++) write8(0xA0000 + 32 * 0x41 + i, static_cast<uint8_t>(0x80 | i));
  write8(0xAFFFF, 0x5A);
  for (uint32_t i = 0; i < 16; i++) {
    EXPECT_EQ(plane(2, 32 * 0x41 + i), 0x80 | i);
    for (unsigned other : {0u, 1u, 3u}) EXPECT_EQ(plane(other, 32 * 0x41 + i), 0) << other;
  }
  EXPECT_EQ(plane(2, 0xFFFF), 0x5A);
  EXPECT_EQ(read8(0xA0000 + 32 * 0x41 + 3), 0x83) << "read map 2";
  // Window A0000-AFFFF only.
  uint32_t value = 0;
  EXPECT_FALSE(p.chip().legacyMemoryWrite(0xB8000, 1, 0x11));
  EXPECT_FALSE(p.chip().legacyMemoryRead(0xB0000, 1, value));
}

// Address bit 0 picks the plane and is cleared in the offset: 0xB8003 goes to plane 1 at offset 2,
// beside its character in plane 0. That leaves the odd offsets of both planes empty.
TEST_F(VgaPlanes, TextWritesSplitCharactersAndAttributes) {
  p.selectTextPlanes();
  const char* text = "AB";
  for (uint32_t k = 0; k < 2; k++) {
    write8(0xB8000 + 2 * k, static_cast<uint8_t>(text[k]));
    write8(0xB8000 + 2 * k + 1, 0x07);
  }
  // 32-bit stores split the same way.
  ASSERT_TRUE(p.chip().legacyMemoryWrite(0xB8000 + 160, 4, 0x1F431E42));
  EXPECT_EQ(plane(0, 0), 'A');
  EXPECT_EQ(plane(1, 0), 0x07);
  EXPECT_EQ(plane(0, 2), 'B');
  EXPECT_EQ(plane(1, 2), 0x07);
  // The store is little-endian, so 0x1F431E42 arrives as 0x42, 0x1E, 0x43, 0x1F: character,
  // attribute, character, attribute.
  EXPECT_EQ(plane(0, 160), 0x42);
  EXPECT_EQ(plane(1, 160), 0x1E);
  EXPECT_EQ(plane(0, 162), 0x43);
  EXPECT_EQ(plane(1, 162), 0x1F);
  for (uint32_t offset : {1u, 3u}) {
    EXPECT_EQ(plane(0, offset), 0);
    EXPECT_EQ(plane(1, offset), 0);
  }
  EXPECT_EQ(plane(2, 0), 0) << "the font plane is masked off";
  // Odd/even reads give back what was written where.
  EXPECT_EQ(read8(0xB8002), 'B');
  EXPECT_EQ(read8(0xB8003), 0x07);
  uint32_t value = 0;
  EXPECT_FALSE(p.chip().legacyMemoryRead(0xA0000, 1, value)) << "window B8000-BFFFF only";
  EXPECT_FALSE(p.chip().legacyMemoryRead(0xB7FFF, 1, value));
}

// In chain-four mode the two low address bits choose the plane and are cleared in the offset.
// 0xA0012 thus reads plane 2 at offset 0x10, the third byte of the store.
TEST_F(VgaPlanes, ChainFourSpreadsBytesOverThePlanes) {
  p.sr(0x02, 0x0F);
  p.sr(0x04, 0x0E);
  p.gr(0x06, 0x05);
  ASSERT_TRUE(p.chip().legacyMemoryWrite(0xA0010, 4, 0x44332211));
  for (unsigned i = 0; i < 4; i++) EXPECT_EQ(plane(i, 0x10), 0x11 * (i + 1)) << i;
  EXPECT_EQ(read8(0xA0012), 0x33);
}

struct WriteModeCase {
  const char* name;
  uint8_t mode;        // GR05 bits 0-1
  uint8_t rotate;      // GR03
  uint8_t setReset;    // GR00
  uint8_t enable;      // GR01
  uint8_t bitMask;     // GR08
  uint8_t cpu;
  uint8_t expected[4];
};

class VgaWriteMode : public VgaPlanes, public ::testing::WithParamInterface<WriteModeCase> {};

// The latches hold 0xF0, 0x0F, 0xCC, 0x33 (loaded by a read) when the CPU byte is combined.
TEST_P(VgaWriteMode, CombinesWithTheLatches) {
  // The read has to come before the write, since it fills the latches. Writing to 0x200 rather
  // than 0x100 shows that the old data comes from the latches and not from the target bytes.
  const WriteModeCase& c = GetParam();
  p.fillPlanes(0xA0100, {0xF0, 0x0F, 0xCC, 0x33});
  read8(0xA0100);
  p.gr(0x00, c.setReset);
  p.gr(0x01, c.enable);
  p.gr(0x03, c.rotate);
  p.gr(0x05, c.mode);
  p.gr(0x08, c.bitMask);
  write8(0xA0200, c.cpu);
  for (unsigned i = 0; i < 4; i++) EXPECT_EQ(plane(i, 0x200), c.expected[i]) << "plane " << i;
}

// Mode0RotateXor: GR03 0x1C rotates 0x0F right by 4 to 0xF0, then XORs it with the latches, so
// plane 2 gets 0xCC ^ 0xF0 = 0x3C. Mode 2 expands CPU bits 0-3 to one full byte per plane: 0x09
// sets planes 0 and 3, and mask 0x3C keeps the other bits latched. Mode 3 ANDs the CPU byte with
// GR08 to form the mask and uses set/reset although GR01 is 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, VgaWriteMode,
    ::testing::Values(
        WriteModeCase{"Mode0Plain", 0, 0x00, 0x00, 0x00, 0xFF, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
        WriteModeCase{"Mode0SetReset", 0, 0x00, 0x05, 0x0F, 0xFF, 0x5A, {0xFF, 0x00, 0xFF, 0x00}},
        WriteModeCase{"Mode0BitMask", 0, 0x00, 0x00, 0x00, 0x0F, 0xAA, {0xFA, 0x0A, 0xCA, 0x3A}},
        WriteModeCase{"Mode0RotateXor", 0, 0x1C, 0x00, 0x00, 0xFF, 0x0F, {0x00, 0xFF, 0x3C, 0xC3}},
        WriteModeCase{"Mode0And", 0, 0x08, 0x00, 0x00, 0xFF, 0x3C, {0x30, 0x0C, 0x0C, 0x30}},
        WriteModeCase{"Mode1Latches", 1, 0x00, 0x00, 0x00, 0x00, 0x00, {0xF0, 0x0F, 0xCC, 0x33}},
        WriteModeCase{"Mode2Colour", 2, 0x00, 0x00, 0x00, 0x3C, 0x09, {0xFC, 0x03, 0xC0, 0x3F}},
        WriteModeCase{"Mode3MaskedSetReset", 3, 0x00, 0x0A, 0x00, 0xF0, 0xFF, {0x00, 0xFF, 0x0C, 0xF3}}),
    [](const auto& info) { return std::string(info.param.name); });

// GR05 bit 3 selects the read mode that returns one bit per pixel, set where the planes match the
// colour in GR02.
TEST_F(VgaPlanes, ColourCompareReadsMatchingPixels) {
  p.fillPlanes(0xA0300, {0xF0, 0xCC, 0xAA, 0x00});
  p.gr(0x05, 0x08);
  p.gr(0x02, 0x03);  // colour 3 in planes 0 and 1
  p.gr(0x07, 0x03);  // planes 2 and 3 do not care
  // Both planes are set only where 0xF0 & 0xCC = 0xC0.
  EXPECT_EQ(read8(0xA0300), 0xC0);
  p.gr(0x07, 0x0F);  // now colour 3 exactly: plane 2 must be clear as well
  // Plane 2 holds 0xAA, which rules out bit 7 and leaves 0x40; plane 3 is clear throughout and
  // rules out nothing.
  EXPECT_EQ(read8(0xA0300), 0x40);
}

}  // namespace
