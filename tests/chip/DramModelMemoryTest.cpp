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
  // Clock and refresh are set up front, so once a start succeeds nothing else keeps the memory
  // from holding data.
  p.sc(sc::MemoryClock, ClockA);
  p.mc(mc::Refresh, 1);
  // With two failures configured, the first start reports bit 17, the second bit 19, and the third
  // succeeds with no bit set.
  for (uint32_t expected : {1u << 17, 1u << 19, 0u}) {
    // Bit 0 requests the start and clears when it ends, so 5 turns into 4.
    p.mc(mc::Interface, 5);
    EXPECT_EQ(p.mc(mc::PhyStatus), 0u) << "a start clears the failure bits";
    // The checks to the nanosecond work because register accesses take no board time here; the
    // clock moves only through the advance calls.
    p.advanceNs(MemoryController::InterfaceStartNs - 1);
    EXPECT_EQ(p.mc(mc::Interface), 5u);
    p.mc(mc::Interface, 4);  // bit 0 stays the hardware's while the start runs
    EXPECT_EQ(p.mc(mc::Interface), 5u);
    p.advanceNs(1);
    EXPECT_EQ(p.mc(mc::Interface), 4u);
    EXPECT_EQ(p.mc(mc::PhyStatus), expected);
    EXPECT_EQ(p.controller().interfaceRunning(), expected == 0);
    // A failed start is reset before the next try. The successful one is left running for the DRAM
    // checks after the loop.
    if (expected) p.mc(mc::Interface, 0);
  }
  // Three and not more: writing 4 during a start did not begin another.
  EXPECT_EQ(p.controller().interfaceStarts(), 3u);
  p.writeChip(Dram40, 0x12345678);
  EXPECT_EQ(p.dramWord(Dram40), 0x12345678u);
  // Bit 0 is clear in 6, so this neither restarts nor stops the running interface.
  p.mc(mc::Interface, 6);
  EXPECT_TRUE(p.controller().interfaceRunning());
  p.mc(mc::Interface, 0);
  EXPECT_FALSE(p.controller().interfaceRunning()) << "MC 0x60 = 0 stops the interface";
  // Uses the next word so that the one written earlier can show that stopping leaves old contents
  // alone.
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
  // holds means that writes reach the cells at all; faithful means that they also arrive
  // unchanged. A chip outside its eye holds data but damages it, which is why the two are
  // separate. Set A passes with both delays at 0 because its delays are not judged.
  struct Case {
    const char* what;
    uint32_t strap, clock, refresh, dataDelay, clockDelay;
    bool holds, faithful;
  };
  for (const Case& c : {
           Case{"set A started", 0, ClockA, 1, 0, 0, true, true},
           Case{"bit 23's clock", 0x00800000, ClockBit23, 1, 0, 0, true, true},
           Case{"wrong clock", 0x00800000, ClockA, 1, 0, 0, false, false},
           Case{"refresh off", 0, ClockA, 0, 0, 0, false, false},
           Case{"set B centred", SetB, ClockA, 1, 0x5858, 0x1C06, true, true},
           Case{"set B lane 1 outside", SetB, ClockA, 1, 0x7058, 0x1C06, true, false},
           Case{"set B clock delay outside", SetB, ClockA, 1, 0x5858, 0x4006, true, false},
       }) {
    DramChip p(Cold(0x41, c.strap));
    p.openKeys();
    p.mc(mc::DataDelay, c.dataDelay);
    p.mc(mc::ClockDelay, c.clockDelay);
    p.startClass40(c.clock);
    // Comes after the start because startClass40 leaves refresh on; written earlier, the case with
    // refresh off would be overridden.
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

TEST(DramModelValidity, WarmChipHoldsDataUntilItsControllerIsWritten) {
  board::GraphicsChipConfig config = Cold(0x41);
  // The memory counts as already running, so the frame buffer works before any key or start.
  config.memory.memoryRunning = true;
  DramChip p(config);
  p.chip().frameBufferWrite(0, 4, 0x00112233);
  EXPECT_EQ(p.chip().frameBufferRead(0, 4), 0x00112233u);
  EXPECT_TRUE(p.controller().trained());
  p.openKeys();  // keys alone change nothing
  EXPECT_TRUE(p.controller().trained());
  p.mc(mc::Interface, 0);
  EXPECT_FALSE(p.controller().trained()) << "a reset controller no longer runs the memory";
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
  // The gap follows each of the three commands: 1005 us is enough, 150 us is not. Calibration
  // changes what PhyControl reads back and makes the delay word matter.
  for (const Case& c : {Case{"table with its delays", 1005, false, true, 0x4A21},
                        Case{"with calibration", 1005, true, true, 0x5061},
                        Case{"too fast", 150, false, false, 0x4A21}}) {
    board::GraphicsChipConfig config = Cold(0x10);
    config.memory.earlyCalibration = c.calibration;
    DramChip p(config);
    p.mc(mc::EarlyAccess, EarlyAccessKey);
    p.mc(mc::PhyControl, 0x4A21);
    p.mc(mc::Protection, MemoryControllerKey);
    p.mc(mc::InitControl, 1);
    for (uint32_t command : {3u, 1u, 1u}) {
      p.mc(mc::TimingB, command);
      p.advanceUs(c.gapUs);
    }
    p.mc(mc::RefreshTiming, 0x1E0828F1);
    // This write is the start, and whether the earlier commands had their time decides what it
    // achieves.
    p.mc(mc::InitControl, 3);
    EXPECT_EQ(p.mc(mc::PhyControl), c.phyControl) << c.what;
    EXPECT_EQ(p.controller().dataPath().state.holdsData, c.holds) << c.what;
    if (c.calibration) {
      EXPECT_FALSE(p.controller().trained()) << "MC 0x68 = 0 lies outside the eye";
      // The low two bytes are 0x28, or 40, inside the default 24 to 56. The high two are 0x14, or
      // 20, below it, and one lane outside is enough to spoil training.
      p.mc(mc::DelayWord, 0x14142828);
      EXPECT_FALSE(p.controller().trained()) << "lanes 0-1 at 40, lanes 2-3 at 20";
      p.mc(mc::DelayWord, 0x28282828);
      EXPECT_TRUE(p.controller().trained());
    } else {
      // Without calibration the delay word is not judged, so memory that holds data is also
      // faithful.
      EXPECT_EQ(p.controller().trained(), c.holds) << c.what;
    }
    p.writeChip(DramEarly, 0xCAFEF00D);
    EXPECT_EQ(p.dramWord(DramEarly), c.holds ? 0xCAFEF00Du : 0u) << c.what;
  }
}

// A trained cold chip sizes like a warm one: probes written high to low wrap by the fitted size.
TEST(DramModelValidity, TrainedMemoryAliasesByItsSize) {
  struct Case {
    uint32_t megabytes, expectedCode;
  };
  for (const Case& c : {Case{128, 0}, Case{256, 1}, Case{512, 2}, Case{1024, 3}}) {
    DramChip p(Cold(0x41, 0, c.megabytes));
    p.startClass40(ClockA);
    // The probes lie 513, 257, 129 and 1 MiB into the memory. On 256 MiB the first two wrap to 1
    // MiB and are overwritten by the last, while the one at 129 MiB survives, giving code 3 - 2 =
    // 1.
    const uint32_t probes[][2] = {{0xA0100000, 0x41424344},
                                  {0x90100000, 0x35363738},
                                  {0x88100000, 0x292A2B2C},
                                  {0x80100000, 0x1D1E1F10}};
    for (const auto& probe : probes) p.writeChip(probe[0], probe[1]);
    uint32_t code = 0;
    // Looks for the highest probe that kept its value. The lowest is not compared: if the other
    // three are gone, the code stays 0, meaning 128 MiB.
    for (uint32_t i = 0; i < 3 && code == 0; i++) {
      if (p.dramWord(probes[i][0]) == probes[i][1]) code = 3 - i;
    }
    EXPECT_EQ(code, c.expectedCode) << c.megabytes << " MiB";
  }
}

}  // namespace
