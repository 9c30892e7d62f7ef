// Whether the chip's DRAM holds what is written: the interface start and its failures, the
// finishing bit of MC 0x04, the early revisions' command timing, damage outside the eye, warm
// chips, and sizes by aliasing. Driven register by register.
#include <gtest/gtest.h>

#include "chip/DramModelSupport.h"

using namespace drammodel;
namespace mc = board::mc;
namespace sc = board::sc;
using board::MemoryController;

namespace {

constexpr uint32_t ClockA = 0x93002400;
// The clock that a strap with bit 23 set calls for; with ClockA such a chip holds no data.
constexpr uint32_t ClockBit23 = 0x930023E0;
constexpr uint32_t SetB = 0x01000000;
// Chip address of the first DRAM cell on class 40. The early revisions have their memory at
// DramEarly instead, so the two are not interchangeable.
constexpr uint32_t Dram40 = 0x80000000;
constexpr uint32_t DramEarly = 0x40000000;

TEST(DramModelInterface, StartClearsBitZeroAfterItsTimeAndFailsTheFirstN) {
  board::GraphicsChipConfig config = Cold(0x41);
  config.memory.interfaceFailures = 2;
  DramChip p(config);
  p.openKeys();
  p.class40Words();
  p.sc(sc::MemoryClock, ClockA);
  p.mc(mc::PowerControl, 0x91);
  p.mc(mc::Refresh, 1);
  for (uint32_t expected : {1u << 17, 1u << 19, 0u}) {
    p.mc(mc::Interface, 5);
    EXPECT_EQ(p.mc(mc::PhyStatus), 0u) << "a start clears the failure bits";
    p.advanceNs(MemoryController::InterfaceStartNs - 1);
    EXPECT_EQ(p.mc(mc::Interface), 5u);
    p.mc(mc::Interface, 4);  // bit 0 stays the hardware's while the start runs
    EXPECT_EQ(p.mc(mc::Interface), 5u);
    p.advanceNs(1);
    EXPECT_EQ(p.mc(mc::Interface), 4u);
    EXPECT_EQ(p.mc(mc::PhyStatus), expected);
    EXPECT_EQ(p.controller().interfaceRunning(), expected == 0);
    if (expected) p.mc(mc::Interface, 0);
  }
  EXPECT_EQ(p.controller().interfaceStarts(), 3u);
  p.writeChip(Dram40, 0x12345678);
  EXPECT_EQ(p.dramWord(Dram40), 0x12345678u);
  p.mc(mc::Interface, 6);
  EXPECT_TRUE(p.controller().interfaceRunning());
  p.mc(mc::Interface, 0);
  EXPECT_FALSE(p.controller().interfaceRunning()) << "MC 0x60 = 0 stops the interface";
  p.writeChip(Dram40 + 4, 0x9ABCDEF0);
  EXPECT_EQ(p.dramWord(Dram40 + 4), 0u) << "written while stopped: lost";
  EXPECT_EQ(p.dramWord(Dram40), 0x12345678u) << "what the cells hold stays";
}

TEST(DramModelInterface, ConfigBit19FollowsBit12AfterItsTime) {
  DramChip p(Cold(0x41));
  p.openKeys();
  p.mc(mc::Config, 0x303 | mc::ConfigStartDone);
  EXPECT_EQ(p.mc(mc::Config), 0x303u) << "bit 19 is read-only";
  // This is 0x303 with bit 12 added, which starts the wait. The later 0x703 has bit 12 clear
  // again, yet bit 19 remains.
  p.mc(mc::Config, 0x1303);
  p.advanceNs(MemoryController::StartDoneNs - 1);
  EXPECT_EQ(p.mc(mc::Config), 0x1303u);
  p.advanceNs(1);
  EXPECT_EQ(p.mc(mc::Config), 0x1303u | mc::ConfigStartDone);
  p.mc(mc::Config, 0x703);
  EXPECT_EQ(p.mc(mc::Config), 0x703u | mc::ConfigStartDone) << "stays once done";
}

// What the class-40 memory needs: a running interface, refresh, the strap's clock; and set B
// inside the eye.
TEST(DramModelValidity, Class40HoldsDataOnlyWhenEverythingItNeedsIsThere) {
  struct Case {
    const char* what;
    uint32_t strap, clock, refresh, dataDelay, clockDelay;
    bool holds, faithful;
  };
  for (const Case& c : {
           Case{"set A started", 0, ClockA, 0x5C01, 0, 0, true, true},
           Case{"bit 23's clock", 0x00800000, ClockBit23, 0x5C01, 0, 0, true, true},
           Case{"wrong clock", 0x00800000, ClockA, 0x5C01, 0, 0, false, false},
           Case{"set B centred", SetB, ClockA, 0x5C01, 0x5858, 0x1C06, true, true},
           Case{"set B lane 1 outside", SetB, ClockA, 0x5C01, 0x7058, 0x1C06, true, false},
           Case{"set B clock delay outside", SetB, ClockA, 0x5C01, 0x5858, 0x4006, true, false},
       }) {
    DramChip p(Cold(0x41, c.strap));
    p.openKeys();
    p.mc(mc::DataDelay, c.dataDelay);
    p.mc(mc::ClockDelay, c.clockDelay);
    p.startClass40(c.clock);
    p.mc(mc::Refresh, c.refresh);
    EXPECT_EQ(p.controller().dataPath().state.holdsData, c.holds) << c.what;
    EXPECT_EQ(p.controller().trained(), c.faithful) << c.what;
    p.writeChip(Dram40 + 0x100, 0xA5A5A5A5);
    uint32_t held = p.dramWord(Dram40 + 0x100);
    if (!c.holds) {
      EXPECT_EQ(held, 0u) << c.what;
    } else if (c.faithful) {
      EXPECT_EQ(held, 0xA5A5A5A5u) << c.what;
    } else {
      EXPECT_NE(held, 0xA5A5A5A5u) << c.what;
    }
  }
}

// Each class-40 word the fitted memory does not run with, one at a time on a started set-A or
// set-B chip, and what it does: fail every read (hard), or leave the data unrefreshed so that it
// decays; a size code that does not map the fitted part leaves the verdict untrained.
TEST(DramModelValidity, Class40JudgesEveryWordAgainstTheFittedMemory) {
  enum Outcome { Trained, Hard, Decays, Unmapped };
  struct Case {
    const char* what;
    uint32_t strap;
    uint32_t offset, value;
    Outcome outcome;
  };
  for (const Case& c : {
           Case{"set A rewritten with its own timing", 0, 0x10, 0x64604D38, Trained},
           Case{"set A timing word", 0, 0x10, 0x64604D39, Hard},
           Case{"set B timing word", SetB, 0x10, 0x63604E38, Hard},
           Case{"set B's timing word on set A", 0, 0x10, 0x63604E37, Hard},
           Case{"set B PHY word MC 0x2C8", SetB, 0x2C8, 0, Hard},
           Case{"set B PHY word MC 0x2C4", SetB, 0x2C4, 0x3C183C3D, Hard},
           Case{"PHY default MC 0x240", 0, 0x240, 0, Hard},
           Case{"pad setting MC 0x44", SetB, 0x44, 0x24422289, Hard},
           Case{"type bits of MC 0x04", 0, 0x04, 0x310, Hard},
           Case{"MC 0x14 timing bits", SetB, 0x14, 0xE97BFA45, Hard},
           Case{"refresh interval 0x5C", 0, 0x0C, 0x42AA5C81, Trained},
           Case{"a shorter refresh interval", 0, 0x0C, 0x42AA2001, Trained},
           Case{"a longer refresh interval", 0, 0x0C, 0x42AA5D81, Decays},
           Case{"refresh off", 0, 0x0C, 0x42AA5C80, Decays},
           Case{"refresh cycle byte of a larger size", 0, 0x14, 0x29690599, Trained},
           Case{"refresh cycle byte too short", 0, 0x14, 0x29690520, Decays},
           Case{"size code 3 on 64 MiB", 0, 0x04, 0x303, Unmapped},
           Case{"MC 0x38 is not the memory's", 0, 0x38, 0x12345678, Trained},
       }) {
    DramChip p(Cold(0x41, c.strap));
    p.openKeys();
    p.mc(mc::DataDelay, 0x5858);
    p.mc(mc::ClockDelay, 0x1C06);
    p.startClass40(ClockA);
    ASSERT_TRUE(p.controller().trained()) << c.what << ::testing::PrintToString(p.controller().training().findings());
    p.mc(c.offset, c.value);
    const board::JudgedDataPath& path = p.controller().dataPath();
    EXPECT_EQ(p.controller().trained(), c.outcome == Trained) << c.what;
    EXPECT_EQ(path.failingBits == 0xFFFFFFFFu, c.outcome == Hard) << c.what;
    EXPECT_EQ(path.state.decays, c.outcome == Decays) << c.what;
    EXPECT_EQ(p.controller().training().addressMapFits(), c.outcome != Unmapped) << c.what;
    EXPECT_EQ(p.controller().training().findings().empty(), c.outcome == Trained) << c.what;
  }
}

// The memory's own start: mode registers loaded at an interface start with the memory clock
// enabled, and the start-up step of MC 0x04 before the controller refreshes on its own.
TEST(DramModelValidity, Class40MemoryStartsWithItsPowerUpAndStartUpStep) {
  DramChip p(Cold(0x41, SetB));
  p.openKeys();
  p.class40Words();
  p.mc(mc::DataDelay, 0x5858);
  p.mc(mc::ClockDelay, 0x1C06);
  p.sc(sc::MemoryClock, ClockA);
  p.mc(mc::Refresh, 0x5C01);
  p.mc(mc::Interface, 5);
  p.advanceUs(25);
  EXPECT_FALSE(p.controller().dataPath().state.holdsData) << "started with the memory clock off: never powered up";
  p.mc(mc::Interface, 0);
  p.mc(mc::PowerControl, 0x91);
  p.mc(mc::ModeWord, 0x511);  // not the fitted memory's: loaded at the next start
  p.mc(mc::Interface, 5);
  p.advanceUs(25);
  EXPECT_EQ(p.controller().dataPath().failingBits, 0xFFFFFFFFu) << "a mode register it cannot run with";
  p.mc(mc::ModeWord, 0x510);
  EXPECT_EQ(p.controller().dataPath().failingBits, 0xFFFFFFFFu) << "written, not loaded";
  p.mc(mc::Interface, 0);
  p.mc(mc::Interface, 5);
  p.advanceUs(25);
  EXPECT_EQ(p.controller().dataPath().failingBits, 0u);
  EXPECT_TRUE(p.controller().dataPath().state.decays) << "no start-up step yet: nothing refreshes";
  p.finishStart();
  EXPECT_TRUE(p.controller().trained());
}

// With refresh off, what is stored lasts the retention time and then decays; the scanout and
// every read see the decay, and what is written afterwards holds again for as long.
TEST(DramModelValidity, UnrefreshedDataDecaysAfterTheRetentionTime) {
  DramChip p(Cold(0x41));
  p.startClass40(ClockA);
  p.mc(mc::Refresh, 0x42AA5C80);
  p.chip().frameBufferWrite(0x40, 4, 0x600DF00D);
  p.advanceNs(board::DramRetentionNs - 1000);
  EXPECT_EQ(p.chip().frameBufferRead(0x40, 4), 0x600DF00Du);
  p.advanceNs(1000);
  EXPECT_NE(p.chip().frameBufferRead(0x40, 4), 0x600DF00Du);
  EXPECT_EQ(p.chip().dramInterface().decays(), 1u);
  p.chip().frameBufferWrite(0x40, 4, 0x0BADCAFE);
  p.mc(mc::Refresh, 0x42AA5C81);
  p.advanceNs(2 * board::DramRetentionNs);
  p.chip().settleMemory();
  EXPECT_EQ(p.chip().frameBufferRead(0x40, 4), 0x0BADCAFEu) << "refreshed again: it keeps";
}

TEST(DramModelValidity, DamageStaysInTheFailingLaneOnEveryPath) {
  DramChip p(Cold(0x41, SetB));
  p.openKeys();
  p.mc(mc::ClockDelay, 0x1C06);
  // 0x40 in the low byte is below lane 0's first good value, 0x4C.
  p.mc(mc::DataDelay, 0x5840);  // lane 0 outside the default eye, lane 1 inside
  p.startClass40(ClockA);
  uint32_t damagedWords = 0;
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t value = 0x01020304u * i;
    p.writeChip(Dram40 + 4 * i, value);
    uint32_t held = p.dramWord(Dram40 + 4 * i);
    // Lane 1 carries bytes 1 and 3, which this mask picks out.
    EXPECT_EQ(held & 0xFF00FF00u, value & 0xFF00FF00u) << "lane 1 intact";
    if (held != value) damagedWords++;
    // Through the aperture with a byte write: byte 2 travels on lane 0, byte 1 on lane 1.
    p.chip().frameBufferWrite(0x10000 + 4 * i + 1, 1, 0x5A);
    EXPECT_EQ(p.chip().frameBufferRead(0x10000 + 4 * i + 1, 1), 0x5Au);
  }
  EXPECT_EQ(damagedWords, 256u) << "at least one bit of each failing byte flips";
  // The 256 byte writes went over lane 1 alone, so only the word writes count as damaged.
  EXPECT_EQ(p.chip().dramInterface().damagedWrites(), 256u);
  // The scanout reads the same cells.
  uint8_t cells[4];
  p.chip().dram().copyOut(4, cells, 4);
  // Builds the word lowest byte first. The top byte is widened before the shift, since 0x80 or
  // more shifted by 24 would not fit a signed int.
  uint32_t scanned = cells[0] | cells[1] << 8 | cells[2] << 16 | uint32_t{cells[3]} << 24;
  EXPECT_EQ(scanned, p.dramWord(Dram40 + 4));
}

// A warm chip holds what the BMC's initialisation left, judged like a cold one: writes that keep
// that configuration keep it trained, a write that breaks it breaks it.
TEST(DramModelValidity, WarmChipIsJudgedByTheSameRules) {
  struct Case {
    const char* what;
    uint8_t revision;
    uint32_t strap, megabytes;
    uint32_t offset, value;
    bool trained;
  };
  for (const Case& c : {
           Case{"class 40 set A, its own timing word again", 0x41, 0, 64, 0x10, 0x64604D38, true},
           Case{"class 40 set A, a refresh word that still refreshes", 0x41, 0, 64, 0x0C, 0x00005C01, true},
           Case{"class 40 set A, another timing word", 0x41, 0, 64, 0x10, 0x64604D39, false},
           Case{"class 40 set B, its PHY word again", 0x41, SetB, 256, 0x2C8, 0x00631E0E, true},
           Case{"class 40 set B, MC 0x2C8 cleared", 0x41, SetB, 256, 0x2C8, 0, false},
           Case{"class 40 set B, a data delay outside the eye", 0x41, SetB, 256, 0x2CC, 0x7070, false},
           Case{"class 40, interface stopped", 0x41, 0, 64, 0x60, 0, false},
           Case{"class 40, size code of 256 MiB", 0x41, 0, 256, 0x04, 0x701, true},
           Case{"class 40, size code of 128 MiB on 256 MiB", 0x41, 0, 256, 0x04, 0x700, false},
           Case{"class 20 DDR3, refresh interval shorter", 0x30, 0, 64, 0x0C, 0x2001, true},
           Case{"class 20 DDR3, timing word A of DDR2", 0x30, 0, 64, 0x10, 0x33302714, false},
           Case{"class 20 DDR2, size code 1 on 64 MiB", 0x30, 1u << 24, 64, 0x04, 0x531, false},
           Case{"class 20 DDR2 s=3, pad word of DDR3", 0x30, (1u << 24) | (3u << 25), 128, 0x40, 0xFF444444, false},
           Case{"early, refresh timing kept", 0x10, 0, 64, 0x28, 0x1E0828F1, true},
           Case{"early, refresh off", 0x10, 0, 64, 0x28, 0x1E0828F0, false},
           Case{"early, timing word", 0x0F, 0, 64, 0x08, 0x22331354, false},
       }) {
    board::GraphicsChipConfig config = Cold(c.revision, c.strap, c.megabytes);
    config.memory.memoryRunning = true;
    DramChip p(config);
    EXPECT_TRUE(p.controller().trained()) << c.what << ": " << ::testing::PrintToString(p.controller().training().findings());
    p.chip().frameBufferWrite(0x100, 4, 0x00112233);
    EXPECT_EQ(p.chip().frameBufferRead(0x100, 4), 0x00112233u) << c.what;
    if (c.revision < 0x20) p.mc(mc::EarlyAccess, EarlyAccessKey);
    p.openKeys();  // keys alone change nothing
    EXPECT_TRUE(p.controller().trained()) << c.what;
    p.mc(c.offset, c.value);
    EXPECT_EQ(p.controller().trained(), c.trained) << c.what;
  }
}

// The early table's commands each need their time; the start counts only after them.
TEST(DramModelValidity, EarlyMemoryStartsAfterItsCommandsHadTheirTime) {
  struct Case {
    const char* what;
    uint64_t gapUs;  // between the commands and before the start
    bool calibration;
    bool holds;
    uint32_t phyControl;
  };
  for (const Case& c : {Case{"table with its delays", 1005, false, true, 0x4A21},
                        Case{"with calibration", 1005, true, true, 0x5061},
                        Case{"too fast", 150, false, false, 0x4A21}}) {
    board::GraphicsChipConfig config = Cold(0x10);
    config.memory.earlyCalibration = c.calibration;
    DramChip p(config);
    p.mc(mc::EarlyAccess, EarlyAccessKey);
    p.mc(mc::PhyControl, 0x4A21);
    p.mc(mc::Protection, MemoryControllerKey);
    p.startEarly(c.gapUs);
    EXPECT_EQ(p.mc(mc::PhyControl), c.phyControl) << c.what;
    EXPECT_EQ(p.controller().dataPath().state.holdsData, c.holds) << c.what;
    if (c.calibration) {
      EXPECT_FALSE(p.controller().trained()) << "MC 0x68 = 0 lies outside the eye";
      p.mc(mc::DelayWord, 0x14142828);
      EXPECT_FALSE(p.controller().trained()) << "lanes 0-1 at 40, lanes 2-3 at 20";
      p.mc(mc::DelayWord, 0x28282828);
      EXPECT_TRUE(p.controller().trained());
    } else {
      EXPECT_EQ(p.controller().trained(), c.holds) << c.what;
    }
    p.writeChip(DramEarly, 0xCAFEF00D);
    EXPECT_EQ(p.dramWord(DramEarly), c.holds ? 0xCAFEF00Du : 0u) << c.what;
  }
}

// The early memory's own words: its mode register loaded with a DLL reset first and the fitted
// word last, the table's timing words, and refresh with its timing.
TEST(DramModelValidity, EarlyMemoryJudgesItsModeRegisterAndWords) {
  enum Outcome { Trained, Hard, Soft, Decays };
  struct Case {
    const char* what;
    uint32_t offset, value;
    Outcome outcome;
  };
  for (const Case& c : {
           Case{"the table as it is", 0x20, 0x00110350, Trained},
           Case{"a timing word", 0x08, 0x22331354, Hard},
           Case{"a configuration word", 0x30, 0xFFFFFE00, Hard},
           Case{"refresh timing", 0x28, 0x1E0828F3, Soft},
           Case{"refresh off", 0x28, 0x1E0828F0, Decays},
       }) {
    DramChip p(Cold(0x10));
    p.mc(mc::EarlyAccess, EarlyAccessKey);
    p.startEarly();
    ASSERT_TRUE(p.controller().trained()) << ::testing::PrintToString(p.controller().training().findings());
    p.mc(c.offset, c.value);
    const board::JudgedDataPath& path = p.controller().dataPath();
    EXPECT_EQ(p.controller().trained(), c.outcome == Trained) << c.what;
    EXPECT_EQ(path.failingBits == 0xFFFFFFFFu, c.outcome == Hard) << c.what;
    EXPECT_EQ(path.softBits == 0xFFFFFFFFu, c.outcome == Soft) << c.what;
    EXPECT_EQ(path.state.decays, c.outcome == Decays) << c.what;
  }
  // A last mode load that still carries the DLL reset: hard.
  DramChip p(Cold(0x10));
  p.mc(mc::EarlyAccess, EarlyAccessKey);
  p.startEarly();
  p.advanceUs(300);
  p.mc(0x18, 0x131);
  p.mc(mc::TimingB, 1);
  EXPECT_EQ(p.controller().dataPath().failingBits, 0xFFFFFFFFu) << "the last load resets the DLL";
  // No load with the DLL reset at all: hard.
  DramChip q(Cold(0x10));
  q.mc(mc::EarlyAccess, EarlyAccessKey);
  q.startEarly(1005, false);
  EXPECT_EQ(q.controller().dataPath().failingBits, 0xFFFFFFFFu) << "no DLL reset";
  EXPECT_EQ(q.controller().training().findings().size(), 1u);
}

// A trained cold chip sizes like a warm one: probes written high to low wrap by the fitted size.
TEST(DramModelValidity, TrainedMemoryAliasesByItsSize) {
  struct Case {
    uint32_t megabytes, expectedCode;
  };
  for (const Case& c : {Case{128, 0}, Case{256, 1}, Case{512, 2}, Case{1024, 3}}) {
    DramChip p(Cold(0x41, 0, c.megabytes));
    p.startClass40(ClockA, 3);
    const uint32_t probes[][2] = {{0xA0100000, 0x41424344},
                                  {0x90100000, 0x35363738},
                                  {0x88100000, 0x292A2B2C},
                                  {0x80100000, 0x1D1E1F10}};
    for (const auto& probe : probes) p.writeChip(probe[0], probe[1]);
    uint32_t code = 0;
    for (uint32_t i = 0; i < 3 && code == 0; i++) {
      if (p.dramWord(probes[i][0]) == probes[i][1]) code = 3 - i;
    }
    EXPECT_EQ(code, c.expectedCode) << c.megabytes << " MiB";
  }
}

// The size code decides the map: on 256 MiB, code 0 (128 MiB) leaves the upper half unreachable,
// so a write there lands on the lower half, for the window, the aperture and the scanout alike;
// code 1 maps it whole; the verdict is untrained unless the code is the fitted size's.
TEST(DramModelValidity, SizeCodeDecidesTheAddressMap) {
  struct Case {
    uint32_t code;
    bool upperReachable, fits;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{3, true, false}}) {
    DramChip p(Cold(0x41, 0, 256));
    p.startClass40(ClockA, c.code);
    p.mc(mc::TimingB, 0x29690545);
    p.writeChip(Dram40 + 0x200, 0x11111111);
    p.writeChip(Dram40 + (128u << 20) + 0x200, 0x22222222);
    EXPECT_EQ(p.dramWord(Dram40 + 0x200), c.upperReachable ? 0x11111111u : 0x22222222u) << c.code;
    EXPECT_EQ(p.chip().frameBufferRead((128u << 20) + 0x200, 4), 0x22222222u) << c.code;
    uint8_t cells[4];
    p.chip().scanoutCopy(0x200, cells, 4);
    EXPECT_EQ(cells[0], c.upperReachable ? 0x11 : 0x22) << c.code;
    EXPECT_EQ(p.controller().trained(), c.fits) << c.code;
  }
}

}  // namespace
