// The revision-0x40 class's DRAM start-up against the scripted chip stub: the cold sequence
// access for access, the two calibration sweeps, the interface-start retries, size detection and
// the bounds of its waits.
#include <gtest/gtest.h>

#include <algorithm>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramClass40.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramTestEngine.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "dram/ChipWindowStub.h"
#include "dram/Class40Sequence.h"

namespace dramtest {
namespace {

constexpr uint32_t kStrapSetB = 0x01000000;

class Class40 : public DramStubTest {
 protected:
  Class40() { context_ = Context(0x41); }
  void Strap(uint32_t strap) { chip_.stored[Sc(SC_STRAP)] = strap; }
  // The whole cold start with set A (sweeps null) or set B, for both clock straps and every size,
  // against the documented sequence.
  void ExpectColdStarts(uint32_t setStrap, const SetBSweeps* sweeps) {
    for (uint32_t strap : {setStrap, setStrap | kStrapClock}) {
      for (SizeCase size : {SizeCase{128, 0}, SizeCase{256, 1}, SizeCase{512, 2}, SizeCase{1024, 3}}) {
        chip_.stored.clear();
        Strap(strap);
        chip_.stored[Sc(SC_CLOCK_STOP)] = 0x06000001;
        chip_.dramBytes = size.megabytes << 20;
        size_t mark = Mark();
        InitDramClass40(&context_);
        ExpectSameAccesses(Since(mark), ExpectedColdStart(strap, size, 0x06000001, sweeps),
                           "strap " + std::to_string(strap) + " size " + std::to_string(size.megabytes));
        EXPECT_EQ(chip_.value(Mc(0x04)) & 3, size.code);
        EXPECT_EQ(chip_.value(Mc(0x2C0)), sweeps ? sweeps->clockChosen << 8 | 6 : 6u);
      }
    }
  }
  VideoDeviceContext context_;
};

TEST_F(Class40, ColdStartWithSetAFollowsTheSequenceForEveryStrapAndSize) { ExpectColdStarts(0, nullptr); }

TEST_F(Class40, RunningChipIsLeftAloneAndOnlyItsReadyBitAwaited) {
  vga_.cr[0xD0] = 0x80;
  vga_.crd0 = [](uint64_t n) { return static_cast<uint8_t>(n < 3 ? 0x80 : 0xC0); };
  size_t mark = Mark();
  InitDramClass40(&context_);
  EXPECT_TRUE(Since(mark).empty());
  EXPECT_EQ(vga_.crd0Reads, 4u);
}

TEST_F(Class40, HandshakeEndsAsC0WhateverItHeld) {
  chip_.stored[Sc(SC_HANDSHAKE)] = 0x12345678;
  InitDramClass40(&context_);
  EXPECT_EQ(chip_.value(Sc(SC_HANDSHAKE)), 0xC0u);
}

// An engine that passes while the swept settings lie in the given windows, with margins from a
// table for the first sweep.
class Class40Sweeps : public Class40 {
 protected:
  Class40Sweeps() {
    Strap(kStrapSetB);
    chip_.dramBytes = 256u << 20;
    chip_.engine = [this](uint32_t) {
      uint32_t window = chip_.value(Mc(MC_PHY_DATA_DELAY)) & 0xFF;
      uint32_t gate = (chip_.value(Mc(MC_PHY_CLOCK_DELAY)) >> 8) & 0xFF;
      return EngineVerdict{true, dataDelayPasses(window) && (gate == 0x1C || clockDelayPasses(gate)), 0};
    };
    extra_ = [this](uint32_t a) -> std::optional<uint32_t> {
      if (a != Mc(MC_PHY_MARGIN)) return std::nullopt;
      return margin(chip_.value(Mc(MC_PHY_DATA_DELAY)) & 0xFF);
    };
  }
  std::function<bool(uint32_t)> dataDelayPasses = [](uint32_t s) { return s >= 0x48 && s <= 0x4C; };
  std::function<bool(uint32_t)> clockDelayPasses = [](uint32_t s) { return s >= 0x05 && s <= 0x10; };
  std::function<uint32_t(uint32_t)> margin = [](uint32_t s) -> uint32_t {
    // Margins 3, 5, 5, 4, 2 at 0x48-0x4C; the smaller byte counts, in either place.
    const uint32_t m[] = {3, 5, 5, 4, 2};
    uint32_t k = m[(s - 0x48) % 5];
    return s % 2 ? (k << 8) | 0x30 : (0x30 << 8) | k;
  };
  // The settings the sweeps tried, in order, from the trace.
  static std::vector<uint32_t> Tried(const std::vector<ChipAccess>& accesses, uint32_t reg) {
    std::vector<uint32_t> list;
    for (const auto& a : To(WritesOf(accesses), Mc(reg))) list.push_back(a.value);
    return list;
  }
};

TEST_F(Class40Sweeps, BothSweepsEndWhereTheirWindowsSay) {
  size_t mark = Mark();
  InitDramClass40(&context_);
  auto accesses = Since(mark);
  EXPECT_EQ(chip_.value(Mc(MC_PHY_DATA_DELAY)), 0x00004949u);
  EXPECT_EQ(chip_.value(Mc(MC_PHY_CLOCK_DELAY)), 0x00000B06u);
  // First sweep: 0x40-0x47 fail without ending it, 0x48-0x4C pass, 0x4D fails and ends it.
  std::vector<uint32_t> windows;
  for (uint32_t s = 0x40; s <= 0x4D; s++) windows.push_back(s << 8 | s);
  windows.push_back(0x4949);
  EXPECT_EQ(Tried(accesses, MC_PHY_DATA_DELAY), windows);
  // Second sweep: 0x00-0x04 fail, 0x05-0x10 pass, 0x11 ends it, then the middle.
  std::vector<uint32_t> gates = {0x1C06};
  for (uint32_t s = 0; s <= 0x11; s++) gates.push_back(s << 8 | 6);
  gates.push_back(0x0B06);
  EXPECT_EQ(Tried(accesses, MC_PHY_CLOCK_DELAY), gates);
  EXPECT_EQ(chip_.value(Mc(0x04)), 0x310u | 1 | 0x400);
  EXPECT_EQ(chip_.value(Mc(0x14)) & 0xFF, 0x45u);  // 256 MiB: code 1 with set B too
}

// The whole cold start with set B, sweeps included, for both clock straps and every size. The
// sweeps' choices worked out by hand: margins min(0x30, k) = 3, 5, 5, 4, 2 at 0x48-0x4C, so 0x49
// (the first 5; 0x4A only equals it); the clock delay passing at 0x05-0x10 is centred at
// (0x05 + 0x10 + 1) / 2 = 0x0B.
TEST_F(Class40Sweeps, ColdStartWithSetBFollowsTheSequenceForEveryStrapAndSize) {
  const SetBSweeps sweeps{0x48, 0x4C, {0x3003, 0x0530, 0x3005, 0x0430, 0x3002}, 0x49, 0x05, 0x10, 0x0B};
  ExpectColdStarts(kStrapSetB, &sweeps);
  EXPECT_EQ(chip_.value(Mc(0x2CC)), 0x4949u);
}

// One try of a setting, as the trace shows it: off, setting, interface start, on, quick test.
TEST_F(Class40Sweeps, EachSettingIsTriedWithTheInterfaceRestarted) {
  chip_.stored[Mc(MC_PHY_CLOCK_DELAY)] = 0x1C06;
  size_t mark = Mark();
  SweepDataDelay(&session_);
  auto accesses = Since(mark);
  std::vector<ChipAccess> failing = {
      W(Mc(0x0C), 0), W(Mc(0x60), 0), W(Mc(0x2CC), 0x4040), W(Mc(0x60), 5), R(Mc(0x60), 4),
      R(Mc(0x300), 0), W(Mc(0x60), 6), W(Mc(0x0C), 0x5C01), W(Mc(0x74), 0xFFFF),
      W(Mc(0x7C), 0xFF00FF00), W(Mc(0x70), 0), W(Mc(0x70), 0xC1), R(Mc(0x70), 0xC1 | 0x3000)};
  ASSERT_GT(accesses.size(), failing.size());
  EXPECT_EQ(std::vector<ChipAccess>(accesses.begin(), accesses.begin() + failing.size()), failing);
  // The first passing setting reads its margins after both check runs.
  auto first = std::find(accesses.begin(), accesses.end(), W(Mc(0x2CC), 0x4848));
  ASSERT_NE(first, accesses.end());
  std::vector<ChipAccess> passing = {
      W(Mc(0x2CC), 0x4848), W(Mc(0x60), 5), R(Mc(0x60), 4), R(Mc(0x300), 0), W(Mc(0x60), 6),
      W(Mc(0x0C), 0x5C01), W(Mc(0x74), 0xFFFF), W(Mc(0x7C), 0xFF00FF00), W(Mc(0x70), 0),
      W(Mc(0x70), 0xC1), R(Mc(0x70), 0xC1 | 0x1000), W(Mc(0x70), 0), W(Mc(0x70), 0),
      W(Mc(0x70), 0x85), R(Mc(0x70), 0x85 | 0x1000), W(Mc(0x70), 0), R(Mc(0x3D0), 0x3003)};
  EXPECT_EQ(std::vector<ChipAccess>(first, first + passing.size()), passing);
  EXPECT_EQ(accesses.back(), W(Mc(0x2CC), 0x4949));
}

struct FallbackCase {
  const char* name;
  uint32_t lowest, highest;  // passing window settings; lowest > highest: none
  uint32_t window;           // MC 0x2CC written at the end
};

// Without a margin above 0 the margins say nothing: the middle of the passing settings, or of the
// swept range when none passed.
TEST_F(Class40Sweeps, FirstSweepWithoutAMarginFallsBackToTheMiddle) {
  const FallbackCase cases[] = {{"passes without margin", 0x50, 0x54, 0x5252},
                                {"one pass", 0x7F, 0x7F, 0x7F7F},
                                {"nothing passes", 1, 0, 0x6060}};
  for (const FallbackCase& c : cases) {
    dataDelayPasses = [c](uint32_t s) { return s >= c.lowest && s <= c.highest; };
    margin = [](uint32_t) { return 0x0500u; };  // low byte 0: margin 0
    chip_.stored[Mc(MC_PHY_CLOCK_DELAY)] = 0x1C06;
    SweepDataDelay(&session_);
    EXPECT_EQ(chip_.value(Mc(MC_PHY_DATA_DELAY)), c.window) << c.name;
  }
}

TEST_F(Class40Sweeps, SecondSweepWithoutAPassWritesWhatItsFormulaGives) {
  chip_.engine = [](uint32_t) { return EngineVerdict{true, false, 0}; };
  chip_.stored[Mc(MC_PHY_DATA_DELAY)] = 0x4949;
  size_t mark = Mark();
  SweepClockDelay(&session_);
  EXPECT_EQ(Tried(Since(mark), MC_PHY_CLOCK_DELAY).size(), 0x40u + 1);
  EXPECT_EQ(chip_.value(Mc(MC_PHY_CLOCK_DELAY)), 0x00008006u);
}

// A start whose MC 0x300 shows bit 17 or 19 is followed by 0, a 10 us pause (only timer reads
// between the two writes) and 5 again.
TEST_F(Class40, InterfaceStartRetriesAfterAFailedStart) {
  for (uint32_t failure : {0x20000u, 0x80000u}) {
    bool failedOnce = false;
    extra_ = [&](uint32_t a) -> std::optional<uint32_t> {
      if (a == Mc(MC_PHY_STATUS) && !failedOnce) return failedOnce = true, failure;
      return std::nullopt;
    };
    size_t mark = Mark();
    StartDramInterface(&session_);
    auto accesses = Since(mark, true);
    std::vector<ChipAccess> chipOnly;
    for (const auto& a : accesses)
      if (a.kind == ChipAccess::Read || a.kind == ChipAccess::Write) chipOnly.push_back(a);
    EXPECT_EQ(chipOnly, (std::vector<ChipAccess>{W(Mc(0x60), 5), R(Mc(0x60), 4), R(Mc(0x300), failure),
                                                 W(Mc(0x60), 0), W(Mc(0x60), 5), R(Mc(0x60), 4),
                                                 R(Mc(0x300), 0), W(Mc(0x60), 6)}))
        << "failure " << failure;
    auto off = std::find(accesses.begin(), accesses.end(), W(Mc(0x60), 0));
    ASSERT_NE(off, accesses.end());
    auto on = std::find(off, accesses.end(), W(Mc(0x60), 5));
    EXPECT_GE(on - off, 3);
    EXPECT_TRUE(std::all_of(off + 1, on, [](const ChipAccess& a) {
      return a.kind == ChipAccess::PortRead && a.address == ACPI_TIMER_PORT;
    }));
    EXPECT_EQ(session_.GaveUp, nullptr);
  }
}

// A start whose bit 0 never clears within 5,000,000 reads is retried the same way; the MC 0x300
// status is read only after a start whose bit 0 cleared. Counted rather than traced: five million
// reads.
TEST_F(Class40, InterfaceStartRetriesAfterATimeout) {
  uint64_t interfaceReads = 0, statusReads = 0;
  extra_ = [&](uint32_t a) -> std::optional<uint32_t> {
    if (a == Mc(MC_PHY_STATUS)) statusReads++;
    if (a == Mc(MC_INTERFACE) && interfaceReads++ < 5'000'000) return 5u;
    return std::nullopt;
  };
  std::vector<std::pair<uint32_t, uint64_t>> writes;  // MC 0x60 values with their board time
  chip_.onWrite = [&](uint32_t a, uint32_t v) {
    if (a == Mc(MC_INTERFACE)) writes.push_back({v, board_->clock().nanoseconds()});
  };
  board_->trace().setRecording(false);
  StartDramInterface(&session_);
  EXPECT_EQ(interfaceReads, 5'000'001u);
  EXPECT_EQ(statusReads, 1u);
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].first, 5u);
  EXPECT_EQ(writes[1].first, 0u);
  EXPECT_EQ(writes[2].first, 5u);
  EXPECT_EQ(writes[3].first, 6u);
  EXPECT_GE(writes[2].second - writes[1].second, 10'000u);
  EXPECT_EQ(session_.GaveUp, nullptr);
}

// Keys never acknowledged: the first key wait gives up after its bound, every later wait returns
// at once, and the whole memory phase stays under 100 ms of board time with either parameter set.
// The give-up is reported once, naming the wait.
TEST_F(Class40, KeysNeverAcknowledgedCostLittleAndAreReported) {
  for (uint32_t strap : {0u, kStrapSetB}) {
    size_t reported = Reports().size();
    chip_.stored.clear();
    Strap(strap);
    keysAnswer_ = false;
    board_->trace().setRecording(false);
    uint64_t start = board_->clock().nanoseconds();
    InitDramClass40(&context_);
    uint64_t spent = board_->clock().nanoseconds() - start;
    EXPECT_GE(spent, 10'000'000u) << "strap " << strap;
    EXPECT_LT(spent, 100'000'000u) << "strap " << strap;
    ASSERT_EQ(Reports().size(), reported + 1);
    EXPECT_EQ(Reports()[reported].type, 0x80000002u);
    EXPECT_EQ(Reports()[reported].value, 0x01030006u);
    EXPECT_EQ(Reports()[reported].text, "system-control key");
    EXPECT_EQ(vga_.crd0Reads, 1u);  // the ready wait too returned at once
    vga_.crd0Reads = 0;
  }
}

// An engine that never finishes: each run would take 5,000,000 reads (1.5 s); the phase deadline
// ends the memory phase soon after 8 s of board time, naming the engine (the phase clock runs on
// past the 24-bit timer's 4.7 s wrap).
TEST_F(Class40Sweeps, EngineThatNeverFinishesEndsThePhaseAtItsDeadline) {
  chip_.engine = [](uint32_t) { return EngineVerdict{false, false, 0}; };
  board_->trace().setRecording(false);
  uint64_t start = board_->clock().nanoseconds();
  InitDramClass40(&context_);
  uint64_t spent = board_->clock().nanoseconds() - start;
  EXPECT_GE(spent, 8'000'000'000u);
  EXPECT_LT(spent, 8'100'000'000u);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].text, "test engine");
  EXPECT_EQ(chip_.value(Sc(SC_HANDSHAKE)), 0xC0u);  // the sequence still ran to its end
}

TEST_F(Class40, InitDoneBitThatNeverComesGivesUpAfterItsBound) {
  extra_ = [&](uint32_t a) -> std::optional<uint32_t> {
    if (a == Mc(MC_CONFIG)) return chip_.value(a);  // bit 19 never set
    return std::nullopt;
  };
  board_->trace().setRecording(false);
  uint64_t start = board_->clock().nanoseconds();
  FinishDramStart(&session_);
  uint64_t spent = board_->clock().nanoseconds() - start;
  EXPECT_GE(spent, 100'000'000u);
  EXPECT_LT(spent, 102'000'000u);
  EXPECT_STREQ(session_.GaveUp, "memory-controller init done");
  EXPECT_EQ(chip_.value(Mc(MC_CONFIG)), 0x400u);  // the last write still happens
}

}  // namespace
}  // namespace dramtest
