// What the monitor makes of the timing and clock registers: the synthesizer's frequencies, and
// the register states that leave it without a signal.
#include <gtest/gtest.h>

#include <functional>

#include "board/display/PixelClock.h"
#include "display/DisplaySupport.h"

using board::DecodeDisplay;
using board::DisplayState;
using chipmodel::ChipPorts;

namespace {

// Revision is part of the case because the same three register bytes can decode to a different
// clock on another chip revision.
struct ClockCase {
  uint8_t revision;
  uint8_t crc0, crc1, crbb;
  double megahertz;
};

class DisplayPixelClock : public ::testing::TestWithParam<ClockCase> {};

// The clock settings published for each mode's clock index give that mode's standard clock.
TEST_P(DisplayPixelClock, PublishedSettingsGiveTheStandardClocks) {
  const ClockCase& c = GetParam();
  // The tolerance is 0.1 percent of the expected clock, about 25 kHz at 25.175 MHz, so a divider
  // ratio only has to come near the standard value.
  EXPECT_NEAR(board::SynthesizerFrequency(c.revision, c.crc0, c.crc1, c.crbb) / 1e6, c.megahertz,
              c.megahertz * 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DisplayPixelClock,
    ::testing::Values(ClockCase{0x40, 0x40, 0x38, 0x70, 25.175}, ClockCase{0x40, 0x31, 0x28, 0x70, 40},
                      ClockCase{0x40, 0x40, 0x68, 0x50, 65}, ClockCase{0x40, 0x35, 0x60, 0x60, 108},
                      ClockCase{0x40, 0x35, 0x60, 0x50, 162}, ClockCase{0x41, 0x2C, 0xE7, 0x30, 25.175},
                      ClockCase{0x41, 0xEE, 0x67, 0x10, 40}, ClockCase{0x30, 0x80, 0x64, 0x00, 65},
                      ClockCase{0x20, 0x8E, 0x62, 0x00, 108}, ClockCase{0x1F, 0x6A, 0x22, 0x00, 162}));

TEST(DisplayPixelClockDecode, FieldsMoveTheFrequency) {
  // The later synthesizer's fields each change the clock; the low CRBB bits do not.
  double base = board::SynthesizerFrequency(0x41, 0x80, 0x64, 0x00);
  EXPECT_DOUBLE_EQ(board::SynthesizerFrequency(0x41, 0x80, 0x64, 0x0F), base);
  EXPECT_DOUBLE_EQ(board::SynthesizerFrequency(0x41, 0x80, 0x64, 0x10), base / 2);
  // Going from 0x64 to 0x44 clears bit 5 of CRC1 and raises the clock by a third, from 65 MHz to
  // about 86.7 MHz.
  EXPECT_DOUBLE_EQ(board::SynthesizerFrequency(0x41, 0x80, 0x44, 0x00), base * 4 / 3);
  // Bit 7 of CRC1 adds 256 to the 128 in CRC0, so the feedback value goes from 0x80 to 0x180, a
  // factor of three; the bound asks for slightly less.
  EXPECT_GT(board::SynthesizerFrequency(0x41, 0x80, 0xE4, 0x00), base * 2.9);  // feedback bit 8
  // Revision 0x40: a reference-divider code the synthesizer does not have gives no clock; the
  // same registers on another revision are a clock of the later kind.
  EXPECT_EQ(board::SynthesizerFrequency(0x40, 0x80, 0x64, 0x00), 0.0);
  // Revision 0x40 does give a clock for its 65 MHz setting from the table, so the zero above comes
  // from the register values and not from the revision alone.
  EXPECT_GT(board::SynthesizerFrequency(0x40, 0x40, 0x68, 0x50), 0.0);
  EXPECT_NE(board::SynthesizerFrequency(0x41, 0x40, 0x68, 0x50), board::SynthesizerFrequency(0x40, 0x40, 0x68, 0x50));
}

TEST(DisplayTiming, SynthesizedModeDecodesItsRefresh) {
  // 1024x768 on the synthesizer: 1344 x 806 at 65 MHz.
  ChipPorts p(board::GraphicsChipConfig{.memory = {.revision = 0x41}});
  displaytest::ProgramPacked(p, 32, 4096);
  // This has to follow ProgramPacked, which writes 640x480 timing of its own. 168 and 128
  // character clocks of 8 dots make 1344 dots in total and 1024 displayed.
  displaytest::ProgramTiming(p, {168, 128, 131, 806, 768, 771});
  // Clock select bits 3:2 are 11 here, which replaces the fixed clock set by ProgramPacked with
  // the synthesizer that the next three writes program.
  p.out(0x3C2, 0x2F);
  p.cr(0xC0, 0x80);
  p.cr(0xC1, 0x64);
  p.cr(0xBB, 0x00);
  DisplayState s = DecodeDisplay(p.chip());
  ASSERT_TRUE(s.signal) << s.reason;
  EXPECT_EQ(s.width, 1024u);
  EXPECT_EQ(s.height, 768u);
  EXPECT_NEAR(s.pixelClockHz, 65e6, 1);
  // 65,000,000 dots a second over 1344 x 806 = 1,083,264 dots a frame is 60.004 Hz.
  EXPECT_NEAR(s.refreshHz, 60.004, 0.001);
  // A fixed clock of the miscellaneous output takes over when it selects one: 26 Hz is too slow.
  p.out(0x3C2, 0xE7);
  s = DecodeDisplay(p.chip());
  EXPECT_FALSE(s.signal);
  // 0xE7 has clock select 01, the fixed 28.322 MHz: divided by the same 1,083,264 dots it gives
  // 26.15 Hz, although the synthesizer registers still hold the 65 MHz setting.
  EXPECT_NE(s.reason.find("refresh 26.15 Hz"), std::string::npos) << s.reason;
}

// One way to lose the picture: change is applied to a mode that already displays, and reason must
// occur somewhere in the decoded explanation.
struct NoSignalCase {
  const char* name;
  std::function<void(ChipPorts&)> change;
  const char* reason;  // a piece of the reason
};

class DisplayNoSignal : public ::testing::TestWithParam<NoSignalCase> {};

// The signal is asserted before the change, so whatever is lost afterwards is due to that change
// alone. The frame buffer is filled with white first; otherwise a black picture could simply be
// empty memory.
TEST_P(DisplayNoSignal, GivesAReasonAndABlackFrame) {
  ChipPorts p;
  displaytest::ProgramPacked(p, 32, 2560);
  for (uint32_t offset = 0; offset < 2560 * 480; offset += 4) p.chip().frameBufferWrite(offset, 4, 0xFFFFFF);
  ASSERT_TRUE(DecodeDisplay(p.chip()).signal);
  GetParam().change(p);
  DisplayState s = DecodeDisplay(p.chip());
  EXPECT_FALSE(s.signal);
  EXPECT_NE(s.reason.find(GetParam().reason), std::string::npos) << s.reason;
  board::RgbImage image = board::ScanOut(p.chip(), s);
  EXPECT_EQ(image.width, board::NoSignalWidth);
  EXPECT_EQ(image.height, board::NoSignalHeight);
  EXPECT_EQ(image.pixels, std::vector<uint32_t>(size_t{640} * 480, 0));
}

// Overflow bits push single values past the 100 x 525 total. CRAC 0x04 adds 256 to the horizontal
// display end (79 becomes 335) and 0x40 does so to the sync start (82 becomes 338); CRAE 0x02 and
// 0x08 add 1024 to their vertical counterparts. FetchDoesNotFit pairs the 16-bit fetch value with
// the 32-bit depth code. RefreshTooSlow keeps the line rate and stretches the frame to 2000 lines:
// 25.175 MHz / (800 x 2000) is about 15.7 Hz.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayNoSignal,
    ::testing::Values(
        NoSignalCase{"ScreenOff", [](ChipPorts& p) { p.sr(0x01, 0x21); }, "screen off"},
        NoSignalCase{"SequencerReset", [](ChipPorts& p) { p.sr(0x00, 0x01); }, "reset"},
        NoSignalCase{"SyncStopped", [](ChipPorts& p) { p.cr(0x17, 0x23); }, "CR17"},
        NoSignalCase{"ZeroTiming",
                     [](ChipPorts& p) {
                       p.cr(0x11, 0x00);
                       // The loop stops before CR17, so sync stays enabled and the timing check is
                       // what reports the failure. CRAC and CRAE hold the high bits of the same
                       // values and have to be cleared too.
                       for (uint8_t i = 0; i <= 0x16; i++) p.cr(i, 0x00);
                       p.cr(0xAC, 0x00);
                       p.cr(0xAE, 0x00);
                     },
                     "out of range"},
        NoSignalCase{"DisplayBeyondTotal", [](ChipPorts& p) { p.cr(0xAC, 0x04); }, "horizontal display end"},
        NoSignalCase{"VerticalDisplayBeyondTotal", [](ChipPorts& p) { p.cr(0xAE, 0x02); }, "vertical display end"},
        NoSignalCase{"NoVerticalSync", [](ChipPorts& p) { p.cr(0xAE, 0x08); }, "no vertical sync"},
        NoSignalCase{"NoHorizontalSync", [](ChipPorts& p) { p.cr(0xAC, 0x40); }, "no horizontal sync"},
        NoSignalCase{"DepthCodeZero", [](ChipPorts& p) { p.cr(0x8C, 0x00); }, "code 0"},
        NoSignalCase{"DepthCodeFour", [](ChipPorts& p) { p.cr(0x8C, 0x40); }, "code 4"},
        NoSignalCase{"FetchDoesNotFit", [](ChipPorts& p) { p.cr(0xA3, 0x04); }, "CRA3"},
        NoSignalCase{"SynthesizerTooFast",
                     [](ChipPorts& p) {
                       // 0xEF differs from the 0xE3 of ProgramPacked in its clock select bits, so
                       // CRC0 and CRC1 take effect; without it the fixed clock would stay in use.
                       p.out(0x3C2, 0xEF);
                       p.cr(0xC0, 0xFF);
                       p.cr(0xC1, 0x00);
                     },
                     "line rate"},
        NoSignalCase{"RefreshTooSlow", [](ChipPorts& p) { displaytest::ProgramTiming(p, {100, 80, 82, 2000, 480, 490}); },
                     "refresh"}),
    [](const auto& info) { return std::string(info.param.name); });

// The mode is otherwise complete, with timing, depth and a running sequencer, so the missing clock
// is the one thing left to report.
TEST(DisplayNoSignalClock, Revision40WithoutAClockSetting) {
  ChipPorts p(board::GraphicsChipConfig{.memory = {.revision = 0x40}});
  displaytest::ProgramPacked(p, 32, 2560);
  p.out(0x3C2, 0x2F);  // the synthesizer, still at its power-on zeros
  DisplayState s = DecodeDisplay(p.chip());
  EXPECT_FALSE(s.signal);
  EXPECT_NE(s.reason.find("no pixel clock"), std::string::npos) << s.reason;
}

// Nothing is programmed here, so the test asks only for some reason and does not depend on which
// check fails first.
TEST(DisplayNoSignalClock, PowerOnChipShowsNothing) {
  ChipPorts p;
  DisplayState s = DecodeDisplay(p.chip());
  EXPECT_FALSE(s.signal);
  EXPECT_FALSE(s.reason.empty());
}

}  // namespace
