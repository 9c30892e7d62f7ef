// Mode setting on the modelled chip: what its registers, DAC, planes and video memory hold
// after the bring-up and after each --set-mode, as the hardware would keep them (write
// protection, the extended-register lock and the attribute toggle included).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/mode/ModeProgramming.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/mode/TextModeFont.h"
#include "board/chip/GraphicsChip.h"
#include "board/display/Scanout.h"
#include "support/BoardFixture.h"
#include "tools/qelboard/BootActions.h"

using testsupport::MakeBoard;

namespace {

constexpr uint32_t kFrameBuffer = 0x91000000;

bool SetModeOnBoard(board::VirtualBoard& b, const std::string& name) {
  nlohmann::json entry;
  qelboard::RunModeAction(b, qelboard::Action{"set-mode", name}, entry);
  return entry.value("result", false);
}

void ExpectCrtc(const board::GraphicsChip& chip, const std::map<int, uint8_t>& values,
                const std::string& what) {
  for (const auto& [index, value] : values) {
    EXPECT_EQ(chip.crtc(static_cast<uint8_t>(index)), value)
        << what << ": CR" << std::hex << std::uppercase << index;
  }
}

struct ClockCase {
  const char* revision;
  uint8_t crc0, crc1, crbbHigh;
};

class ModeOnChipBoot : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ModeOnChipBoot, DefaultBootHoldsTheRegistersOf1024x768x32) {
  auto b = MakeBoard({{"chip.revision", GetParam().revision}});
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  auto* chip = b->component<board::GraphicsChip>();
  ASSERT_NE(chip, nullptr);
  ExpectCrtc(*chip,
             {{0x00, 0xA3}, {0x01, 0x7F}, {0x02, 0x7F}, {0x03, 0x87}, {0x04, 0x82}, {0x05, 0x93},
              {0x06, 0x24}, {0x07, 0xE5}, {0x09, 0x60}, {0x10, 0x02}, {0x11, 0x88}, {0x12, 0xFF},
              {0x15, 0xFF}, {0x16, 0x25}, {0xAC, 0x00}, {0xAD, 0x00}, {0xAE, 0x90}, {0x13, 0x00},
              {0xB0, 0x02}, {0xA3, 0x08}, {0x8C, 0x30}, {0x8D, 0x01}, {0x8E, 0x31},
              {0xC0, GetParam().crc0}, {0xC1, GetParam().crc1}},
             std::string("revision ") + GetParam().revision);
  EXPECT_EQ(chip->crtc(0xA0) & 0x70, 0x70);
  EXPECT_EQ(chip->crtc(0xBB) & 0xF0, GetParam().crbbHigh);
  EXPECT_TRUE(chip->extendedCrtcUnlocked());
  EXPECT_TRUE(chip->vgaDecodeEnabled());
  EXPECT_EQ(chip->miscOutput(), 0x2F);
  EXPECT_EQ(chip->sequencer(0x01), 0x01);  // screen on
  EXPECT_TRUE(chip->paletteToDisplay());
}

INSTANTIATE_TEST_SUITE_P(ModeOnChipPerRevision, ModeOnChipBoot,
                         ::testing::Values(ClockCase{"0x41", 0x80, 0x64, 0x00},
                                           ClockCase{"0x30", 0x80, 0x64, 0x00},
                                           ClockCase{"0x40", 0x40, 0x68, 0x50}),
                         [](const auto& info) { return std::string("Revision") + (info.param.revision + 2); });

class ModeOnChip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(b_->boot(), EFI_SUCCESS);
    chip_ = b_->component<board::GraphicsChip>();
    ASSERT_NE(chip_, nullptr);
  }
  std::unique_ptr<board::VirtualBoard> b_ = MakeBoard();
  board::GraphicsChip* chip_ = nullptr;
};

// Whatever video memory held, the mode's bytes are zero afterwards and the next byte is not
// touched.
TEST_F(ModeOnChip, ClearFrameBufferZeroesExactlyTheModesBytes) {
  struct Case {
    const char* mode;
    uint32_t bytes;
  } cases[] = {{"1024x768x32", 3145728}, {"800x600x16", 960000}, {"640x480x8", 307200}};
  for (const Case& c : cases) {
    for (uint32_t offset : {0u, c.bytes / 2, c.bytes - 4, c.bytes}) {
      b_->memoryWrite(kFrameBuffer + offset, 4, 0xA5A5A5A5);
    }
    ASSERT_TRUE(SetModeOnBoard(*b_, c.mode));
    for (uint32_t offset : {0u, c.bytes / 2, c.bytes - 4}) {
      EXPECT_EQ(chip_->dram().read(offset, 4), 0u) << c.mode << " at " << offset;
    }
    EXPECT_EQ(chip_->dram().read(c.bytes, 4), 0xA5A5A5A5u) << c.mode << " beyond";
  }
}

TEST_F(ModeOnChip, PaletteModeLeavesTheDefaultPaletteInTheDac) {
  ASSERT_TRUE(SetModeOnBoard(*b_, "640x480x8"));
  for (int i = 0; i < 256; i++) {
    board::DacEntry e = chip_->dac(static_cast<uint8_t>(i));
    const DacColour& c = Palette256.Entry[i];
    EXPECT_TRUE(e.red == c.Red && e.green == c.Green && e.blue == c.Blue) << "entry " << i;
  }
  ExpectCrtc(*chip_,
             {{0x02, 0x50}, {0x03, 0x82}, {0x04, 0x51}, {0x05, 0x9D}, {0x10, 0xE9}, {0x15, 0xE7},
              {0x16, 0x04}, {0xAD, 0x01}, {0xAE, 0xC0}, {0x13, 0x50}},
             "640x480x8");
  EXPECT_EQ(chip_->graphicsController(0x05), 0x40);
}

TEST_F(ModeOnChip, TextModeHoldsFontSampleAndTextRegisters) {
  ASSERT_TRUE(SetModeOnBoard(*b_, "mode3+"));
  // Plane 2 holds glyph c at 32c; the rest of each slot is as it was (zero).
  const uint8_t* fontPlane = chip_->plane(2);
  for (int glyph = 0; glyph < 256; glyph++) {
    for (int row = 0; row < 32; row++) {
      uint8_t expected = row < 16 ? TextModeFont[16 * glyph + row] : 0;
      ASSERT_EQ(fontPlane[32 * glyph + row], expected) << "glyph " << glyph << " row " << row;
    }
  }
  // The text buffer, read back through the legacy window as the processor sees it.
  const std::string sample = "ASPEED Text Mode Sample!!";
  for (uint32_t cell = 0; cell < 80; cell++) {
    uint32_t ch = b_->memoryRead(0xB8000 + 2 * cell, 1);
    uint32_t attribute = b_->memoryRead(0xB8000 + 2 * cell + 1, 1);
    EXPECT_EQ(ch, cell < sample.size() ? static_cast<uint8_t>(sample[cell]) : 0u) << "cell " << cell;
    EXPECT_EQ(attribute, cell < sample.size() ? 0x07u : 0u) << "cell " << cell;
  }
  for (int i = 0; i < 64; i++) {
    board::DacEntry e = chip_->dac(static_cast<uint8_t>(i));
    const DacColour& c = TextPalette.Entry[i];
    EXPECT_TRUE(e.red == c.Red && e.green == c.Green && e.blue == c.Blue) << "entry " << i;
  }
  EXPECT_EQ(chip_->miscOutput(), 0x67);
  EXPECT_EQ(chip_->attribute(0x06), 0x14);
  EXPECT_EQ(chip_->attribute(0x10), 0x0C);
  EXPECT_EQ(chip_->crtc(0x0A), 0x20);
  EXPECT_EQ(chip_->crtc(0x11), 0x80);  // the text set's own CR11
  EXPECT_EQ(chip_->crtc(0x13), 0x28);
  for (int index : {0xAC, 0xAD, 0xAE, 0xB0}) {  // the graphics mode's overflow is gone
    EXPECT_EQ(chip_->crtc(static_cast<uint8_t>(index)), 0x00) << "CR" << std::hex << index;
  }
  EXPECT_EQ(chip_->crtc(0xBB) & 0xF0, 0x00);
  EXPECT_EQ(chip_->sequencer(0x02), 0x03);
  EXPECT_EQ(chip_->sequencer(0x04), 0x03);
  EXPECT_EQ(chip_->graphicsController(0x06), 0x0E);
  EXPECT_EQ(chip_->sequencer(0x01), 0x00);
}

// The monitor, decoding the registers on its own, sees each entry's geometry and depth at about
// its refresh rate; the text mode runs on its standard set's own timing, VGA's 70 Hz.
TEST_F(ModeOnChip, EveryNamedModeShowsItsGeometryOnTheMonitor) {
  for (const ModeTableEntry& entry : ModeTable) {
    std::string name(entry.Name, strnlen(entry.Name, MODE_NAME_LENGTH));
    if (name == "end") break;
    ASSERT_TRUE(SetModeOnBoard(*b_, name)) << name;
    board::DisplayState display = board::DecodeDisplay(*chip_);
    ASSERT_TRUE(display.signal) << name << ": " << display.reason;
    EXPECT_EQ(display.width, entry.Width) << name;
    EXPECT_EQ(display.height, entry.Height) << name;
    EXPECT_EQ(display.bpp, entry.BitsPerPixel) << name;
    ModeDescriptor mode{};
    ASSERT_TRUE(FindMode(name.c_str(), &mode));
    double refresh = entry.BitsPerPixel == 1 ? 70.0 : mode.Timing->RefreshRate;
    EXPECT_NEAR(display.refreshHz, refresh, 1.5) << name;
    if (entry.BitsPerPixel > 1) {
      EXPECT_EQ(display.pitch, entry.Width * (entry.BitsPerPixel / 8)) << name;
    }
  }
}

// The monitor's picture of the text mode: the sample's glyphs from the uploaded font in the
// first character row, light grey on black in 9-dot cells, and nothing lit after it.
TEST_F(ModeOnChip, TextModeScreenShowsTheSampleInTheUploadedFont) {
  ASSERT_TRUE(SetModeOnBoard(*b_, "mode3+"));
  board::DisplayState display = board::DecodeDisplay(*chip_);
  ASSERT_TRUE(display.signal) << display.reason;
  board::RgbImage screen = board::ScanOut(*chip_, display);
  ASSERT_EQ(screen.width, 720u);
  ASSERT_EQ(screen.height, 400u);
  const std::string sample = "ASPEED Text Mode Sample!!";
  uint32_t ink = 0;
  for (uint32_t cell = 0; cell < 80; cell++) {
    uint8_t ch = cell < sample.size() ? static_cast<uint8_t>(sample[cell]) : 0;
    for (uint32_t row = 0; row < 16; row++) {
      uint8_t bits = TextModeFont[16 * ch + row];
      for (uint32_t dot = 0; dot < 9; dot++) {
        uint32_t pixel = screen.pixels[row * screen.width + 9 * cell + dot];
        bool lit = dot < 8 && (bits & (0x80 >> dot)) != 0;
        if (lit && ink == 0) ink = pixel;
        ASSERT_EQ(pixel, lit ? ink : 0u) << "cell " << cell << " row " << row << " dot " << dot;
      }
    }
  }
  // Attribute 0x07: the ink is DAC entry 7 (0x2A grey in six bits), the background entry 0.
  EXPECT_EQ((ink >> 16) & 0xFF, (ink >> 8) & 0xFF);
  EXPECT_EQ(ink & 0xFF, (ink >> 8) & 0xFF);
  EXPECT_EQ((ink & 0xFF) >> 2, 0x2Au);
}

TEST_F(ModeOnChip, UnknownNameLeavesTheChipAsItWas) {
  b_->memoryWrite(kFrameBuffer, 4, 0x00FF00FF);
  std::vector<uint8_t> before;
  for (int i = 0; i <= 0xD0; i++) before.push_back(chip_->crtc(static_cast<uint8_t>(i)));
  uint8_t sr01 = chip_->sequencer(0x01);
  EXPECT_FALSE(SetModeOnBoard(*b_, "1024x768x64"));
  EXPECT_EQ(chip_->sequencer(0x01), sr01);
  for (int i = 0; i <= 0xD0; i++) EXPECT_EQ(chip_->crtc(static_cast<uint8_t>(i)), before[i]) << i;
  EXPECT_EQ(chip_->dram().read(0, 4), 0x00FF00FFu);
}

}  // namespace
