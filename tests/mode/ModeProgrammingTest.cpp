// Mode programming: what the VGA and extended registers hold after each step and after SetMode,
// the order of the accesses where the hardware depends on it, and the memory each mode writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/ChipInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/mode/ModeProgramming.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/mode/TextModeFont.h"
#include "chip/ModuleChipVgaStub.h"

using board::TraceOp;
using testsupport::Access;

namespace {

constexpr uint32_t kFrameBuffer = 0x91000000;

// Shared fixture for running single steps or a whole SetMode against the register stub. mark_ is
// the trace position where the mode setting began; the helpers that use it look only at later
// accesses, so EnableAndSet has to run before them.
class ModeProgramming : public testsupport::ChipBoardTest {
 protected:
  // An unknown name fails the test through EXPECT, since ASSERT cannot be used in a function that
  // returns a value; the caller then gets a zeroed descriptor.
  static ModeDescriptor Mode(const char* name) {
    ModeDescriptor mode{};
    EXPECT_TRUE(FindMode(name, &mode)) << name;
    return mode;
  }
  // Chip enable as the bring-up runs it, then the mode.
  bool EnableAndSet(uint8_t revision, const char* name, uint32_t options = 0x02) {
    // The context is kept in the fixture so that a test can set a second mode on the same enabled
    // chip.
    context_ = Context(revision);
    InitializeChip(&context_, CHIP_INIT_ENABLE);
    // Taken after the chip enable, so that its register accesses do not count as part of the mode.
    mark_ = board_->trace().size();
    return SetMode(&context_, name, options);
  }
  // Returns the writes in trace order, which the callers rely on when they compare addresses one
  // after another. The upper bound is exclusive.
  std::vector<Access> MemoryWrites(uint32_t from, uint32_t to) {
    std::vector<Access> list;
    for (const Access& a : Since(mark_)) {
      if (a.op == TraceOp::MemWrite && a.address >= from && a.address < to) list.push_back(a);
    }
    return list;
  }
  size_t PortWrites(uint16_t port) {
    auto all = Since(mark_);
    return std::count_if(all.begin(), all.end(), [port](const Access& a) {
      return a.op == TraceOp::IoWrite && a.address == port;
    });
  }
  // Zeroed bytes must cover [from, from + size) exactly once each, nothing outside.
  void ExpectZeroed(uint32_t from, uint64_t size) {
    // next is the address the following write must have, so a gap, an overlap or a repeated write
    // fails at the first wrong access. The search runs on to the top of the address space, so that
    // writes past the expected end are seen too. Widths are in bits: a 32-bit write moves next by
    // 4.
    uint64_t next = from;
    for (const Access& a : MemoryWrites(from, 0xFFFFFFFF)) {
      ASSERT_EQ(a.address, next);
      ASSERT_EQ(a.value, 0u);
      next += a.width / 8;
    }
    EXPECT_EQ(next - from, size);
  }

  VideoDeviceContext context_{};
  size_t mark_ = 0;
};

using RegisterValues = std::map<int, uint8_t>;

void ExpectCrtc(const testsupport::VgaPortStub& vga, const RegisterValues& values,
                const std::string& what) {
  for (const auto& [index, value] : values) {
    EXPECT_EQ(vga.cr[index], value) << what << ": CR" << std::hex << std::uppercase << index;
  }
}

// Some values can be derived from the geometry. CR01 is 1024 / 8 - 1 = 0x7F. The last line, 767,
// is 0x2FF: CR12 takes 0xFF, and bit 9 appears as bit 6 of CR07. A line is 1024 * 4 / 8 = 0x200
// units, split into CR13 0x00 and CRB0 0x02.
const RegisterValues k1024x768x32 = {
    {0x00, 0xA3}, {0x01, 0x7F}, {0x02, 0x7F}, {0x03, 0x87}, {0x04, 0x82}, {0x05, 0x93},
    {0x06, 0x24}, {0x07, 0xE5}, {0x09, 0x60}, {0x10, 0x02}, {0x11, 0x88}, {0x12, 0xFF},
    {0x15, 0xFF}, {0x16, 0x25}, {0xAC, 0x00}, {0xAD, 0x00}, {0xAE, 0x90}, {0x13, 0x00},
    {0xB0, 0x02}, {0xA3, 0x08}, {0x8C, 0x30}, {0x8D, 0x01}, {0x8E, 0x31}};

// crbbHigh is just the upper half of CRBB. The lower half belongs to the chip enable and is
// checked separately.
struct ClockCase {
  uint8_t revision;
  uint8_t crc0, crc1, crbbHigh;
};

class ModeProgrammingDefault : public ModeProgramming,
                               public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ModeProgrammingDefault, SetsTheRegistersOf1024x768x32) {
  const ClockCase& c = GetParam();
  ASSERT_TRUE(EnableAndSet(c.revision, "1024x768x32"));
  ExpectCrtc(vga_, k1024x768x32, "1024x768x32");
  EXPECT_EQ(vga_.cr[0xA0] & 0x70, 0x70);
  // CRA7 and CRA6 change at revision 0x20, a different boundary from the clock values, which
  // differ for revision 0x40 here.
  EXPECT_EQ(vga_.cr[0xA7], c.revision >= 0x20 ? 0x78 : 0x3F);
  EXPECT_EQ(vga_.cr[0xA6], c.revision >= 0x20 ? 0x60 : 0x2F);
  EXPECT_EQ(vga_.cr[0xC0], c.crc0);
  EXPECT_EQ(vga_.cr[0xC1], c.crc1);
  EXPECT_EQ(vga_.cr[0xBB] & 0xF0, c.crbbHigh);
  EXPECT_EQ(vga_.cr[0xBB] & 0x0F, c.revision == 0x40 ? 0x03 : 0x00);  // enable's CRBB kept
  EXPECT_EQ(vga_.misc, 0x2F);
  EXPECT_EQ(vga_.sr[0x01], 0x01);  // screen on again
  EXPECT_EQ(vga_.gr[0x05], 0x00);
  EXPECT_EQ(PortWrites(0x3C8) + PortWrites(0x3C9), 0u);  // direct colour: no palette
  // 1024 * 768 pixels of 4 bytes are 3145728 bytes.
  ExpectZeroed(kFrameBuffer, 3145728);
}

INSTANTIATE_TEST_SUITE_P(ModeProgrammingPerRevision, ModeProgrammingDefault,
                         ::testing::Values(ClockCase{0x40, 0x40, 0x68, 0x50},
                                           ClockCase{0x41, 0x80, 0x64, 0x00},
                                           ClockCase{0x30, 0x80, 0x64, 0x00},
                                           ClockCase{0x10, 0x80, 0x64, 0x00}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, and must
                           // differ within the suite, so the revision is printed as two hex
                           // digits: 0x40 gives Revision40.
                           char name[16];
                           std::snprintf(name, sizeof name, "Revision%02X", info.param.revision);
                           return std::string(name);
                         });

// The screen is blanked first and unblanked last, around everything else.
TEST_F(ModeProgramming, ScreenIsBlankWhileTheModeIsProgrammed) {
  // A non-zero start value shows that blanking changes just bit 0x20 and keeps the rest: 0x01
  // becomes 0x21 at the start and returns to 0x01 at the end.
  vga_.sr[0x01] = 0x01;
  ASSERT_TRUE(EnableAndSet(0x41, "800x600x16"));
  auto accesses = Since(mark_);
  ASSERT_GT(accesses.size(), 6u);
  EXPECT_EQ(std::vector<Access>(accesses.begin(), accesses.begin() + 3),
            (std::vector<Access>{{TraceOp::IoWrite, 8, 0x3C4, 0x01},
                                 {TraceOp::IoRead, 8, 0x3C5, 0x01},
                                 {TraceOp::IoWrite, 8, 0x3C5, 0x21}}));
  EXPECT_EQ(std::vector<Access>(accesses.end() - 3, accesses.end()),
            (std::vector<Access>{{TraceOp::IoWrite, 8, 0x3C4, 0x01},
                                 {TraceOp::IoRead, 8, 0x3C5, 0x21},
                                 {TraceOp::IoWrite, 8, 0x3C5, 0x01}}));
  // Every SR01 write in between keeps the screen off.
  for (size_t i = 3; i + 3 < accesses.size(); i++) {
    // A data write to 0x3C5 concerns SR01 only if the access just before it selected index 1.
    // Loading the standard set writes SR01 as well, and without the forced bit it would turn the
    // screen on halfway through.
    if (accesses[i].op == TraceOp::IoWrite && accesses[i].address == 0x3C5 &&
        accesses[i - 1] == (Access{TraceOp::IoWrite, 8, 0x3C4, 0x01})) {
      EXPECT_EQ(accesses[i].value & 0x20, 0x20u) << "access " << i;
    }
  }
}

TEST_F(ModeProgramming, PaletteModeLoadsTheDefaultPalette) {
  ASSERT_TRUE(EnableAndSet(0x41, "640x480x8"));
  ExpectCrtc(vga_,
             {{0x02, 0x50}, {0x03, 0x82}, {0x04, 0x51}, {0x05, 0x9D}, {0x10, 0xE9}, {0x15, 0xE7},
              {0x16, 0x04}, {0xAD, 0x01}, {0xAE, 0xC0}, {0x13, 0x50}, {0xB0, 0x00}, {0xA3, 0x01},
              {0x8C, 0x10}},
             "640x480x8");
  // Bit 0x40 selects the VGA's 256-colour shift mode; the direct colour mode above leaves this
  // register at 0.
  EXPECT_EQ(vga_.gr[0x05], 0x40);
  // Exactly 256 entry writes, together with the comparison of each entry below, rule out an entry
  // being loaded twice.
  EXPECT_EQ(vga_.dacEntryWrites, 256u);
  for (int i = 0; i < 256; i++) {
    const DacColour& c = Palette256.Entry[i];
    EXPECT_EQ(vga_.dac[i], (std::array<uint8_t, 3>{c.Red, c.Green, c.Blue})) << "entry " << i;
  }
  ExpectZeroed(kFrameBuffer, 640 * 480);
}

// Each DAC write is followed by a read of the sequencer index port, the entry index first.
TEST_F(ModeProgramming, PaletteWritesArePacedByReads) {
  size_t mark = board_->trace().size();
  const DacColour entries[2] = {{0x01, 0x02, 0x03}, {0x3F, 0x20, 0x00}};
  LoadDacPalette(entries, 2);
  std::vector<Access> expected;
  for (int i = 0; i < 2; i++) {
    // The index is written anew for each entry instead of relying on the DAC's auto-increment. An
    // entry thus takes 1 + 3 * 2 + 1 = 8 accesses, sixteen for the two.
    expected.push_back({TraceOp::IoWrite, 8, 0x3C8, static_cast<uint64_t>(i)});
    for (uint8_t level : {entries[i].Red, entries[i].Green, entries[i].Blue}) {
      expected.push_back({TraceOp::IoRead, 8, 0x3C4, 0x00});
      expected.push_back({TraceOp::IoWrite, 8, 0x3C9, level});
    }
    expected.push_back({TraceOp::IoRead, 8, 0x3C4, 0x00});
  }
  EXPECT_EQ(Since(mark), expected);
}

TEST_F(ModeProgramming, OptionBit2SetsCra3Bit7) {
  VideoDeviceContext context = Context(0x41);
  ModeDescriptor mode = Mode("1024x768x32");
  // The last value sets every bit except 0x04, so it shows that no other option bit reaches CRA3.
  // The depth's own 0x08 has to remain in both outcomes, giving 0x08 or 0x88.
  for (uint32_t options : {0x00u, 0x02u, 0x04u, 0x06u, 0xFFFFFFFBu}) {
    SetExtendedModeRegisters(&context, &mode, options);
    EXPECT_EQ(vga_.cr[0xA3], (options & 0x04) ? 0x88 : 0x08) << "options " << options;
  }
}

// When extendedDepth is false, the three CR8x values are unused, and the registers are expected to
// keep their earlier contents.
struct DepthCase {
  const char* mode;
  uint8_t cra0Bits, cra3, cr8c, cr8d, cr8e;
  bool extendedDepth;  // CR8C-CR8E written
};

TEST_F(ModeProgramming, ExtendedModeRegistersFollowDepthAndRevision) {
  const DepthCase cases[] = {
      {"mode3+", 0x00, 0x00, 0, 0, 0, false},
      {"640x480x8", 0x70, 0x01, 0x10, 0x01, 0x2E, true},
      {"800x600x16", 0x70, 0x04, 0x20, 0x02, 0x30, true},
      {"1280x1024x32", 0x70, 0x08, 0x30, 0x01, 0x32, true},
      {"1600x1200x8", 0x70, 0x01, 0x10, 0x01, 0x33, true},
  };
  // The two revisions on either side of the boundary at 0x20.
  for (uint8_t revision : {0x1F, 0x20}) {
    VideoDeviceContext context = Context(revision);
    for (const DepthCase& c : cases) {
      // The filler makes both untouched registers and preserved bits visible. CRA0 keeps the bits
      // outside 0x70: 0xEE & 0x8F is 0x8E, and with 0x70 added it becomes 0xFE. CRA8 loses bit 1
      // alone, going from 0xEE to 0xEC. CR8C to CR8E stay 0xEE for the text mode.
      vga_.cr.fill(0xEE);
      ModeDescriptor mode = Mode(c.mode);
      SetExtendedModeRegisters(&context, &mode, 0);
      EXPECT_EQ(vga_.cr[0xA0], (0xEE & 0x8F) | c.cra0Bits) << c.mode;
      EXPECT_EQ(vga_.cr[0xA3], c.cra3) << c.mode;
      EXPECT_EQ(vga_.cr[0xA8], 0xEC) << c.mode;
      EXPECT_EQ(vga_.cr[0xA7], revision >= 0x20 ? 0x78 : 0x3F) << c.mode;
      EXPECT_EQ(vga_.cr[0xA6], revision >= 0x20 ? 0x60 : 0x2F) << c.mode;
      EXPECT_EQ(vga_.cr[0x8C], c.extendedDepth ? c.cr8c : 0xEE) << c.mode;
      EXPECT_EQ(vga_.cr[0x8D], c.extendedDepth ? c.cr8d : 0xEE) << c.mode;
      EXPECT_EQ(vga_.cr[0x8E], c.extendedDepth ? c.cr8e : 0xEE) << c.mode;
    }
  }
}

struct TimingCase {
  const char* mode;
  RegisterValues registers;
};

// Starting from each mode's standard set, as SetMode does; the larger modes reach the overflow
// bits 8-10 that the default mode leaves clear.
TEST_F(ModeProgramming, CrtcTimingSpreadsHighBitsOverTheOverflowRegisters) {
  // The last visible line shows the spreading. For 1280x1024 it is 1023, or 0x3FF: CR12 holds
  // 0xFF, and bits 8 and 9 go to bits 1 and 6 of CR07, both set in 0x4A. For 1600x1200 it is 1199,
  // or 0x4AF: CR12 holds 0xAF, those two CR07 bits stay clear, and bit 10 no longer fits the
  // standard registers, so it needs an extended one.
  const TimingCase cases[] = {
      {"1024x768x32", {{0x00, 0xA3}, {0x03, 0x87}, {0x05, 0x93}, {0x07, 0xE5}, {0x09, 0x60},
                       {0x11, 0x88}, {0xAC, 0x00}, {0xAD, 0x00}, {0xAE, 0x90}}},
      {"640x480x8", {{0x00, 0x5F}, {0x01, 0x4F}, {0x02, 0x50}, {0x03, 0x82}, {0x04, 0x51},
                     {0x05, 0x9D}, {0x06, 0x0B}, {0x07, 0x2E}, {0x09, 0x40}, {0x10, 0xE9},
                     {0x11, 0x8B}, {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x04}, {0xAC, 0x00},
                     {0xAD, 0x01}, {0xAE, 0xC0}}},
      {"1280x1024x16", {{0x00, 0xCE}, {0x01, 0x9F}, {0x02, 0x9F}, {0x03, 0x92}, {0x04, 0xA5},
                        {0x05, 0x13}, {0x06, 0x28}, {0x07, 0x4A}, {0x09, 0x60}, {0x10, 0x00},
                        {0x11, 0x83}, {0x12, 0xFF}, {0x15, 0xFF}, {0x16, 0x29}, {0xAC, 0x00},
                        {0xAD, 0x05}, {0xAE, 0x89}}},
      {"1600x1200x32", {{0x00, 0x09}, {0x01, 0xC7}, {0x02, 0xC7}, {0x03, 0x8D}, {0x04, 0xCF},
                        {0x05, 0x07}, {0x06, 0xE0}, {0x07, 0x00}, {0x09, 0x40}, {0x10, 0xB0},
                        {0x11, 0x83}, {0x12, 0xAF}, {0x15, 0xAF}, {0x16, 0xE1}, {0xAC, 0x01},
                        {0xAD, 0x04}, {0xAE, 0xEF}}},
  };
  for (const TimingCase& c : cases) {
    // Overflow registers collect bits from several timing values, so leftovers from the previous
    // case must not be there to satisfy or spoil the comparison.
    vga_.cr.fill(0x00);
    ModeDescriptor mode = Mode(c.mode);
    LoadStandardRegisters(&mode);
    SetCrtcTiming(&mode);
    ExpectCrtc(vga_, c.registers, c.mode);
  }
}

TEST_F(ModeProgramming, CrtcTimingLiftsWriteProtectionOnlyWhileWriting) {
  ModeDescriptor mode = Mode("1024x768x32");
  LoadStandardRegisters(&mode);
  // The standard set is loaded before the mark, because it writes CR11 itself and would hide the
  // order being checked.
  size_t mark = board_->trace().size();
  SetCrtcTiming(&mode);
  auto accesses = Since(mark);
  ASSERT_GE(accesses.size(), 6u);
  EXPECT_EQ(accesses[0], (Access{TraceOp::IoWrite, 8, 0x3D4, 0x11}));
  // On a VGA, bit 7 of CR11 locks CR00 to CR07. It has to be cleared before the first timing
  // write, or the writes to those registers would be lost. The final CR11 write, 0x88, carries the
  // new timing bits and sets the lock again.
  EXPECT_EQ(accesses[2], (Access{TraceOp::IoWrite, 8, 0x3D5, 0x0C}));  // protection off
  EXPECT_EQ(accesses[3], (Access{TraceOp::IoWrite, 8, 0x3D4, 0x00}));
  EXPECT_EQ(accesses[accesses.size() - 3], (Access{TraceOp::IoWrite, 8, 0x3D4, 0x11}));
  EXPECT_EQ(accesses.back(), (Access{TraceOp::IoWrite, 8, 0x3D5, 0x88}));
}

struct OffsetCase {
  const char* mode;
  uint8_t cr13, crb0;
};

// Bytes per line divided by eight, low byte in CR13 and the rest in CRB0. 800x600x16 gives 1600 /
// 8 = 200, or 0xC8, and fits in CR13 alone. 1600x1200x32 gives 6400 / 8 = 800, or 0x320, so CR13
// is 0x20 and CRB0 is 0x03.
TEST_F(ModeProgramming, LineOffsetCountsEightByteUnits) {
  const OffsetCase cases[] = {{"1024x768x32", 0x00, 0x02}, {"640x480x8", 0x50, 0x00},
                              {"800x600x16", 0xC8, 0x00}, {"1280x1024x32", 0x80, 0x02},
                              {"1600x1200x32", 0x20, 0x03}};
  for (const OffsetCase& c : cases) {
    ModeDescriptor mode = Mode(c.mode);
    SetLineOffset(&mode);
    EXPECT_EQ(vga_.cr[0x13], c.cr13) << c.mode;
    EXPECT_EQ(vga_.cr[0xB0], c.crb0) << c.mode;
  }
}

struct PixelClockCase {
  const char* mode;
  uint8_t revision;
  uint8_t crc0, crc1, crbbHigh;
};

// The two clock generators place the third byte's bits differently in CRBB.
TEST_F(ModeProgramming, PixelClockComesFromTheRevisionsTable) {
  // Revision 0x40 has values of its own; its neighbours 0x41 and 0x4F, like the lower and higher
  // revisions listed, use the other table. The comparison is for exactly 0x40, not for a range.
  const PixelClockCase cases[] = {
      {"640x480x8", 0x40, 0x40, 0x38, 0x70},    {"640x480x8", 0x41, 0x2C, 0xE7, 0x30},
      {"mode3+", 0x4F, 0x2C, 0xE7, 0x30},       {"800x600x8", 0x40, 0x31, 0x28, 0x70},
      {"800x600x8", 0x30, 0xEE, 0x67, 0x10},    {"1024x768x8", 0x40, 0x40, 0x68, 0x50},
      {"1024x768x8", 0x41, 0x80, 0x64, 0x00},   {"1280x1024x8", 0x40, 0x35, 0x60, 0x60},
      {"1280x1024x8", 0x1F, 0x8E, 0x62, 0x00},  {"1600x1200x8", 0x40, 0x35, 0x60, 0x50},
      {"1600x1200x8", 0x50, 0x6A, 0x22, 0x00},
  };
  for (const PixelClockCase& c : cases) {
    // The upper half, 0xA, must be replaced and the lower half, 0x5, kept: a clock value of 0x70
    // has to leave 0x75.
    vga_.cr[0xBB] = 0xA5;
    VideoDeviceContext context = Context(c.revision);
    ModeDescriptor mode = Mode(c.mode);
    SetPixelClock(&context, &mode);
    std::string what = std::string(c.mode) + " revision " + std::to_string(c.revision);
    EXPECT_EQ(vga_.cr[0xC0], c.crc0) << what;
    EXPECT_EQ(vga_.cr[0xC1], c.crc1) << what;
    EXPECT_EQ(vga_.cr[0xBB], c.crbbHigh | 0x05) << what;
  }
}

// Index and value alternate on one port after a status read resets the toggle; AR14 follows,
// then the display gets the palette back.
TEST_F(ModeProgramming, StandardRegistersDriveTheAttributeToggle) {
  ModeDescriptor mode = Mode("mode3+");
  size_t mark = board_->trace().size();
  LoadStandardRegisters(&mode);
  std::vector<Access> attribute;
  for (const Access& a : Since(mark)) {
    if (a.address == 0x3C0 || a.address == 0x3DA) attribute.push_back(a);
  }
  // The status read makes the next write to 0x3C0 an index, whatever state the toggle was in.
  // Registers 0x00 to 0x13 come from the set's 20 bytes. The second status read is needed so that
  // 0x20 is again taken as an index; its bit 5 hands the palette back to the display, which stays
  // blank without it.
  std::vector<Access> expected = {{TraceOp::IoRead, 8, 0x3DA, 0}};
  for (int i = 0; i < 20; i++) {
    expected.push_back({TraceOp::IoWrite, 8, 0x3C0, static_cast<uint64_t>(i)});
    expected.push_back({TraceOp::IoWrite, 8, 0x3C0, TextModeRegisters.Attribute[i]});
  }
  expected.push_back({TraceOp::IoWrite, 8, 0x3C0, 0x14});
  expected.push_back({TraceOp::IoWrite, 8, 0x3C0, 0x00});
  expected.push_back({TraceOp::IoRead, 8, 0x3DA, 0});
  expected.push_back({TraceOp::IoWrite, 8, 0x3C0, 0x20});
  EXPECT_EQ(attribute, expected);
  EXPECT_EQ(vga_.ar[0x06], 0x14);
  EXPECT_EQ(vga_.ar[0x14], 0x00);
  EXPECT_EQ(vga_.lastAttributeIndex, 0x20);
  EXPECT_EQ(vga_.sr[0x01], 0x20);  // the set's 0x00 with the screen kept off
  EXPECT_EQ(vga_.sr[0x00], 0x03);
  EXPECT_EQ(vga_.misc, 0x67);
  EXPECT_EQ(vga_.cr[0x11], 0x80);  // the set's byte as it is, protection bit included
  EXPECT_EQ(vga_.gr[0x06], 0x0E);
}

TEST_F(ModeProgramming, TextModeUploadsTheFontAndWritesTheSample) {
  ASSERT_TRUE(EnableAndSet(0x41, "mode3+"));
  auto accesses = Since(mark_);

  // No timing, offset or clock registers: the standard set's values stand (the computed timing
  // would give CR04 0x51 and an offset of 0x5A).
  for (const Access& a : accesses) {
    // Only index writes name a register, so the data port is skipped; a data byte of 0xC0 must not
    // be mistaken for CRC0.
    if (a.op != TraceOp::IoWrite || a.address != 0x3D4) continue;
    EXPECT_TRUE(a.value != 0xC0 && a.value != 0xC1 && a.value != 0x8C && a.value != 0x8D &&
                a.value != 0x8E)
        << "CR" << std::hex << a.value;
  }
  EXPECT_EQ(vga_.cr[0x04], 0x52);
  EXPECT_EQ(vga_.cr[0x13], 0x28);
  EXPECT_EQ(vga_.cr[0xA3], 0x00);
  EXPECT_EQ(vga_.cr[0x0A], 0x20);

  // Text mode loads 64 DAC entries, against 256 for the palette graphics mode and none for direct
  // colour.
  EXPECT_EQ(vga_.dacEntryWrites, 64u);
  EXPECT_EQ(vga_.dac[0x14], (std::array<uint8_t, 3>{0x2A, 0x15, 0x00}));

  // Glyph c's 16 rows at 0xA0000 + 32c, nothing in the rest of each slot.
  auto font = MemoryWrites(0xA0000, 0xB0000);
  // 256 glyphs of 16 rows. Glyph 65, row 3 is byte 1043 of the font and goes to 0xA0000 + 2080 + 3
  // = 0xA0823.
  ASSERT_EQ(font.size(), 4096u);
  for (size_t i = 0; i < font.size(); i++) {
    uint32_t glyph = static_cast<uint32_t>(i / 16), row = static_cast<uint32_t>(i % 16);
    ASSERT_EQ(font[i], (Access{TraceOp::MemWrite, 8, 0xA0000 + 32 * glyph + row, TextModeFont[i]}));
  }
  // Plane 2 is selected around the upload and the text planes restored after it.
  auto firstFont = std::find(accesses.begin(), accesses.end(), font.front());
  // Each font address is written once, so searching for the first and the last upload write finds
  // exactly the edges of the upload.
  auto lastFont = std::find(accesses.begin(), accesses.end(), font.back());
  // Selecting or restoring the planes takes five index and data pairs, ten accesses. The
  // comparisons below use the ten that directly adjoin the upload on each side.
  std::vector<Access> select(firstFont - 20, firstFont);
  std::vector<Access> restore(lastFont + 1, lastFont + 21);
  // For the upload, the map mask 0x04 lets writes reach plane 2 alone, SR04 0x07 turns odd/even
  // addressing off, and GR06 0x04 puts the window at 0xA0000. The restoring values go back to
  // planes 0 and 1 with odd/even addressing and the window at 0xB8000, without which the
  // characters and attributes would not land where the text display reads them.
  auto planeWrites = [](uint8_t sr2, uint8_t sr4, uint8_t gr4, uint8_t gr5, uint8_t gr6) {
    return std::vector<Access>{
        {TraceOp::IoWrite, 8, 0x3C4, 0x02}, {TraceOp::IoWrite, 8, 0x3C5, sr2},
        {TraceOp::IoWrite, 8, 0x3C4, 0x04}, {TraceOp::IoWrite, 8, 0x3C5, sr4},
        {TraceOp::IoWrite, 8, 0x3CE, 0x04}, {TraceOp::IoWrite, 8, 0x3CF, gr4},
        {TraceOp::IoWrite, 8, 0x3CE, 0x05}, {TraceOp::IoWrite, 8, 0x3CF, gr5},
        {TraceOp::IoWrite, 8, 0x3CE, 0x06}, {TraceOp::IoWrite, 8, 0x3CF, gr6}};
  };
  EXPECT_EQ(std::vector<Access>(select.begin() + 10, select.end()),
            planeWrites(0x04, 0x07, 0x02, 0x00, 0x04));
  EXPECT_EQ(std::vector<Access>(restore.begin(), restore.begin() + 10),
            planeWrites(0x03, 0x03, 0x00, 0x10, 0x0E));

  // The first row: cleared, then the sample with attribute 0x07.
  std::map<uint32_t, uint8_t> text;
  auto textWrites = MemoryWrites(0xB8000, 0xC0000);
  // A later write to the same address replaces the earlier one, so the map ends with what the
  // screen shows. The counts prove both passes: 80 cells of two bytes cleared, then 25 characters
  // with their attributes, 210 writes to 160 addresses.
  for (const Access& a : textWrites) text[a.address] = static_cast<uint8_t>(a.value);
  EXPECT_EQ(textWrites.size(), 160u + 50u);
  ASSERT_EQ(text.size(), 160u);
  const std::string sample = "ASPEED Text Mode Sample!!";
  for (uint32_t cell = 0; cell < 80; cell++) {
    uint8_t ch = cell < sample.size() ? static_cast<uint8_t>(sample[cell]) : 0;
    uint8_t attribute = cell < sample.size() ? 0x07 : 0;
    EXPECT_EQ(text[0xB8000 + 2 * cell], ch) << "cell " << cell;
    EXPECT_EQ(text[0xB8000 + 2 * cell + 1], attribute) << "cell " << cell;
  }
  // Text mode must not clear the linear frame buffer; its whole 16 MB window stays unwritten.
  EXPECT_TRUE(MemoryWrites(kFrameBuffer, kFrameBuffer + 0x01000000).empty());
}

// A text mode after a graphics mode must not inherit its overflow, offset or clock bits.
TEST_F(ModeProgramming, SecondModeStartsFromClearedExtendedRegisters) {
  // This mode leaves something to clear in each group: overflow bits in CRAE, a line offset of
  // 1600 * 2 / 8 = 0x190 that reaches CRB0, and revision 0x40's clock bits in CRBB. The next check
  // confirms the overflow bits were really set before the text mode is tried.
  ASSERT_TRUE(EnableAndSet(0x40, "1600x1200x16"));
  ASSERT_EQ(vga_.cr[0xAE], 0xEF);
  ASSERT_TRUE(SetMode(&context_, "mode3+", 0x02));
  for (int index : {0xAC, 0xAD, 0xAE, 0xAF, 0xB0}) {
    EXPECT_EQ(vga_.cr[index], 0x00) << "CR" << std::hex << index;
  }
  // The clock's upper half is gone, while the 0x03 written by the chip enable survives the
  // clearing.
  EXPECT_EQ(vga_.cr[0xBB], 0x03);
}

TEST_F(ModeProgramming, UnknownNameTouchesNoRegister) {
  VideoDeviceContext context = Context(0x41);
  // Names must match in full and in case: the list has a shortened name, one with an extra
  // character, one in capitals, and the table's own end marker, which must not count as a mode.
  // The unchanged trace shows that the lookup comes before the screen is blanked.
  for (const char* name : {"", "end", "1024X768X32", "640x480", "1600x1200x32x", "mode3"}) {
    size_t mark = board_->trace().size();
    EXPECT_FALSE(SetMode(&context, name, 0x02)) << name;
    EXPECT_EQ(board_->trace().size(), mark) << name;
  }
  EXPECT_FALSE(SetMode(&context, nullptr, 0x02));
}

}  // namespace
