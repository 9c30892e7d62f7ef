// The chip's VGA register files as a program on the legacy ports sees them.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "chip/ChipModelSupport.h"

using chipmodel::ChipPorts;

namespace {

class VgaRegisters : public ::testing::Test {
 protected:
  void SetUp() override { p.enable(ExtendedCrtcUnlock); }
  ChipPorts p;
};

struct IndexedCase {
  const char* name;
  uint16_t indexPort;
  uint8_t index;
  uint8_t written;
  uint8_t readBack;
};

class VgaIndexedFile : public VgaRegisters, public ::testing::WithParamInterface<IndexedCase> {};

// Each file keeps its registers apart, reads the index back, and an index with no register
// behind it neither stores nor disturbs a neighbour.
TEST_P(VgaIndexedFile, StoresWhatItImplements) {
  const IndexedCase& c = GetParam();
  uint8_t neighbour = static_cast<uint8_t>(c.index - 1);
  uint8_t before = p.readIndexed(c.indexPort, neighbour);
  p.indexed(c.indexPort, c.index, c.written);
  EXPECT_EQ(p.in(c.indexPort), c.index);
  EXPECT_EQ(p.readIndexed(c.indexPort, c.index), c.readBack);
  EXPECT_EQ(p.readIndexed(c.indexPort, neighbour), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VgaIndexedFile,
    ::testing::Values(IndexedCase{"SR02", 0x3C4, 0x02, 0x0F, 0x0F},
                      IndexedCase{"SR04", 0x3C4, 0x04, 0x07, 0x07},
                      IndexedCase{"SR05_absent", 0x3C4, 0x05, 0x5A, 0x00},
                      IndexedCase{"GR08", 0x3CE, 0x08, 0xA5, 0xA5},
                      IndexedCase{"GR09_absent", 0x3CE, 0x09, 0x5A, 0x00},
                      IndexedCase{"CR13", 0x3D4, 0x13, 0x80, 0x80},
                      IndexedCase{"CR18", 0x3D4, 0x18, 0xFF, 0xFF},
                      IndexedCase{"CR19_absent", 0x3D4, 0x19, 0x5A, 0x00},
                      IndexedCase{"CR7F_absent", 0x3D4, 0x7F, 0x5A, 0x00},
                      IndexedCase{"CRA3", 0x3D4, 0xA3, 0x88, 0x88},
                      IndexedCase{"CRCF", 0x3D4, 0xCF, 0x70, 0x70},
                      IndexedCase{"CRD1_absent", 0x3D4, 0xD1, 0x5A, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VgaRegisters, AttributeToggleIsResetByInputStatusRead) {
  p.ar(0x01, 0x11);
  // Index written, then the toggle reset: the next byte is an index again, not AR01's value.
  p.in(0x3DA);
  p.out(0x3C0, 0x01);
  p.in(0x3DA);
  p.out(0x3C0, 0x02);
  p.out(0x3C0, 0x2A);
  EXPECT_EQ(p.chip().attribute(0x01), 0x11);
  EXPECT_EQ(p.chip().attribute(0x02), 0x2A);
  // Without a reset the toggle alternates: index, value, index, value.
  p.out(0x3C0, 0x03);
  p.out(0x3C0, 0x33);
  p.out(0x3C0, 0x04);
  p.out(0x3C0, 0x34);
  EXPECT_EQ(p.chip().attribute(0x03), 0x33);
  EXPECT_EQ(p.chip().attribute(0x04), 0x34);
  // 0x3C1 reads the value at the index that 0x3C0 reads back, and reading moves nothing.
  p.in(0x3DA);
  p.out(0x3C0, 0x04);
  EXPECT_EQ(p.in(0x3C0), 0x04);
  EXPECT_EQ(p.in(0x3C1), 0x34);
  EXPECT_EQ(p.in(0x3C1), 0x34);
  p.out(0x3C0, 0x05);  // still the value phase
  EXPECT_EQ(p.chip().attribute(0x04), 0x05);
}

TEST_F(VgaRegisters, PaletteLocksWhileTheDisplayOwnsIt) {
  p.ar(0x00, 0xFF);                  // six bits
  EXPECT_EQ(p.chip().attribute(0x00), 0x3F);
  p.ar(0x20 | 0x00, 0x01);           // palette address source: display
  EXPECT_TRUE(p.chip().paletteToDisplay());
  EXPECT_EQ(p.chip().attribute(0x00), 0x3F) << "AR00 written while the display uses the palette";
  p.ar(0x20 | 0x11, 0x07);           // the others stay writable
  EXPECT_EQ(p.chip().attribute(0x11), 0x07);
  p.ar(0x15, 0x55);                  // no AR15
  EXPECT_EQ(p.chip().attribute(0x15), 0x00);
  EXPECT_FALSE(p.chip().paletteToDisplay());
}

TEST_F(VgaRegisters, DacTakesRedGreenBlueAndMovesOn) {
  p.out(0x3C8, 0xFE);
  for (uint8_t v : {0x01, 0x02, 0xFF, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09}) p.out(0x3C9, v);
  EXPECT_EQ(p.chip().dac(0xFE).red, 0x01);
  EXPECT_EQ(p.chip().dac(0xFE).blue, 0x3F);  // six bits
  EXPECT_EQ(p.chip().dac(0xFF).green, 0x05);
  EXPECT_EQ(p.chip().dac(0x00).blue, 0x09);  // the index wraps
  EXPECT_EQ(p.in(0x3C8), 0x01);

  // An entry changes only with its blue: a new index drops the staged red and green.
  p.out(0x3C8, 0x10);
  p.out(0x3C9, 0x2A);
  p.out(0x3C9, 0x2A);
  p.out(0x3C8, 0x11);
  EXPECT_EQ(p.chip().dac(0x10).red, 0x00);
  p.out(0x3C9, 0x01);
  p.out(0x3C9, 0x02);
  p.out(0x3C9, 0x03);
  EXPECT_EQ(p.chip().dac(0x11).red, 0x01);

  // Reading back from 0x3C7's index walks the same way, and 0x3C7 reports the read state.
  p.out(0x3C7, 0xFF);
  EXPECT_EQ(p.in(0x3C7), 0x03);
  uint8_t expected[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  for (uint8_t v : expected) EXPECT_EQ(p.in(0x3C9), v);
  p.out(0x3C8, 0x00);
  EXPECT_EQ(p.in(0x3C7), 0x00);
}

TEST_F(VgaRegisters, Cr11ProtectsTheHorizontalTimingAndMostOfCr07) {
  for (uint8_t i = 0; i <= 0x07; i++) p.cr(i, 0x11);
  p.cr(0x11, 0x80);
  for (uint8_t i = 0; i <= 0x07; i++) p.cr(i, 0xEE);
  p.cr(0x08, 0xEE);
  for (uint8_t i = 0; i < 0x07; i++) EXPECT_EQ(p.chip().crtc(i), 0x11) << "CR0" << int(i);
  EXPECT_EQ(p.chip().crtc(0x07), 0x01) << "only the line-compare bit 4 gets through";
  EXPECT_EQ(p.chip().crtc(0x08), 0xEE);
  p.cr(0x11, 0x00);
  p.cr(0x00, 0xA3);
  EXPECT_EQ(p.chip().crtc(0x00), 0xA3);
}

TEST(VgaExtendedRegisters, OpenOnlyWhileCr80HoldsTheUnlock) {
  ChipPorts p;
  p.out(0x3C3, 0x01);
  p.out(0x3C2, 0x01);
  p.cr(0xA0, 0x0F);
  EXPECT_EQ(p.chip().crtc(0xA0), 0x00) << "written before the unlock";
  p.cr(0x80, static_cast<uint8_t>(ExtendedCrtcUnlock ^ 0x01));
  p.cr(0xA0, 0x0F);
  EXPECT_EQ(p.chip().crtc(0xA0), 0x00) << "written with a wrong unlock";
  p.cr(0x80, ExtendedCrtcUnlock);
  EXPECT_TRUE(p.chip().extendedCrtcUnlocked());
  p.cr(0xA0, 0x0F);
  p.cr(0xD0, 0x00);  // status: read-only
  EXPECT_EQ(p.readIndexed(0x3D4, 0xA0), 0x0F);
  EXPECT_EQ(p.readIndexed(0x3D4, 0xD0), 0xC0);
  p.cr(0x80, 0x00);  // locks again; what was set stays readable
  p.cr(0xA0, 0x7F);
  EXPECT_EQ(p.readIndexed(0x3D4, 0xA0), 0x0F);
  // The standard registers do not care.
  p.cr(0x13, 0x50);
  EXPECT_EQ(p.readIndexed(0x3D4, 0x13), 0x50);
}

// The enable port always answers; everything else only once it is set, and the CRT controller
// and input status sit where the miscellaneous output's bit 0 puts them.
TEST(VgaDecode, FollowsPort3C3AndTheIoAddressSelect) {
  ChipPorts p;
  uint32_t value = 0;
  for (uint16_t port : {0x3C0, 0x3C4, 0x3C5, 0x3C9, 0x3CC, 0x3CF, 0x3D4, 0x3D5, 0x3DA, 0x3B4}) {
    EXPECT_FALSE(p.chip().vgaPortRead(port, 1, value)) << std::hex << port;
    EXPECT_FALSE(p.chip().vgaPortWrite(port, 1, 0)) << std::hex << port;
  }
  EXPECT_FALSE(p.chip().legacyMemoryWrite(0xA0000, 1, 0x12));
  EXPECT_EQ(p.in(0x3C3), 0x00);

  p.out(0x3C3, 0x01);
  EXPECT_EQ(p.in(0x3C3), 0x01);
  EXPECT_EQ(p.in(0x3CC), 0x00);
  // Monochrome addressing after power-on: 0x3B4/0x3B5/0x3BA, not 0x3Dx.
  p.indexed(0x3B4, 0x13, 0x28);
  EXPECT_EQ(p.chip().crtc(0x13), 0x28);
  EXPECT_FALSE(p.chip().vgaPortRead(0x3D5, 1, value));
  EXPECT_FALSE(p.chip().vgaPortRead(0x3DA, 1, value));
  p.out(0x3C2, 0x01);
  EXPECT_EQ(p.readIndexed(0x3D4, 0x13), 0x28);
  EXPECT_FALSE(p.chip().vgaPortRead(0x3B5, 1, value));
  EXPECT_FALSE(p.chip().vgaPortRead(0x3D0, 1, value));

  // Memory needs bit 1 as well.
  EXPECT_FALSE(p.chip().legacyMemoryWrite(0xA0000, 1, 0x12));
  p.out(0x3C2, 0x03);
  p.gr(0x08, 0xFF);
  p.sr(0x02, 0x0F);
  EXPECT_TRUE(p.chip().legacyMemoryWrite(0xA0000, 1, 0x12));

  p.out(0x3C3, 0x00);
  EXPECT_FALSE(p.chip().vgaPortRead(0x3CC, 1, value));
}

TEST_F(VgaRegisters, InputStatusChangesOnEveryRead) {
  uint8_t first = p.in(0x3DA), second = p.in(0x3DA), third = p.in(0x3DA);
  EXPECT_NE(first & 0x08, second & 0x08);
  EXPECT_NE(first & 0x01, second & 0x01);
  EXPECT_EQ(first, third);
}

TEST_F(VgaRegisters, WordAccessReachesIndexAndData) {
  p.chip().vgaPortWrite(0x3C4, 2, 0x0F02);  // SR02 = 0x0F in one cycle
  EXPECT_EQ(p.chip().sequencer(0x02), 0x0F);
  uint32_t value = 0;
  ASSERT_TRUE(p.chip().vgaPortRead(0x3C4, 2, value));
  EXPECT_EQ(value, 0x0F02u);
  // A word that half falls on an undecoded port reads ones there.
  ASSERT_TRUE(p.chip().vgaPortRead(0x3CC, 2, value));
  EXPECT_EQ(value >> 8, 0xFFu);
}

}  // namespace
