// The revision-0x40 class's DRAM start-up against the scripted chip stub: the cold sequence
// access for access, the two calibration sweeps, the interface-start retries, size detection and
// the bounds of its waits.
#include <gtest/gtest.h>

#include <algorithm>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/DramClass40.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/DramInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/DramTestEngine.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "dram/ChipWindowStub.h"
#include "dram/StatusCodeCapture.h"

namespace dramtest {
namespace {

constexpr uint32_t kStrapSetB = 0x01000000;
constexpr uint32_t kStrapClock = 0x00800000;

class Class40 : public DramStubTest {
 protected:
  Class40() { context_ = Context(0x41); }
  void Strap(uint32_t strap) { chip_.stored[Sc(SC_STRAP)] = strap; }
  VideoDeviceContext context_;
};

// Set A's words, written again here from the chip's documentation rather than taken from the
// module's tables.
const uint32_t kSetA[17] = {0x64604D38, 0x29690599, 0x00000300, 0x00000000, 0x00000000, 0x02181E70,
                            0x00000040, 0x00000024, 0x02001300, 0x0E0000A0, 0x000E001B, 0x35B8C105,
                            0x08090408, 0x9B000800, 0x0E400A00, 0x9971452F, 0x000071C1};

struct SizeCase {
  uint32_t megabytes;
  uint32_t code;
};

// The whole cold start with set A on a chip that answers at once, as the chip's sequence lists it.
std::vector<ChipAccess> ExpectedSetA(uint32_t strap, SizeCase size) {
  std::vector<ChipAccess> e = {W(Sc(0x00), SystemControlKey), R(Sc(0x00), 1),
                               W(Mc(0x00), MemoryControllerKey), R(Mc(0x00), 1),
                               R(Sc(0x08), 0), W(Sc(0x08), 0x73)};
  // Reset.
  e.push_back(W(Mc(0x00), MemoryControllerKey));
  e.push_back(W(Mc(0x34), 0x00020080));
  for (uint32_t r = 0x04; r <= 0x8C; r += 4) e.push_back(W(Mc(r), 0));
  e.push_back(W(Mc(0x34), 0x00020000));
  e.push_back(W(Sc(0x00), SystemControlKey));
  e.push_back(R(Sc(0x70), strap));
  e.push_back(W(Sc(0x20), strap & kStrapClock ? 0x930023E0 : 0x93002400));
  // Defaults.
  const std::pair<uint32_t, uint32_t> defaults[] = {
      {0x34, 0x00020080}, {0x08, 0x2003000F}, {0x38, 0x00000FFF}, {0x40, 0x88448844},
      {0x44, 0x24422288}, {0x48, 0x22222222}, {0x4C, 0x22222222}, {0x50, 0x80000000},
      {0x208, 0}, {0x218, 0}, {0x220, 0}, {0x228, 0}, {0x230, 0}, {0x2A8, 0}, {0x2B0, 0},
      {0x240, 0x86000000}, {0x244, 0x00008600}, {0x248, 0x80000000}, {0x24C, 0x80808080}};
  for (auto [r, v] : defaults) e.push_back(W(Mc(r), v));
  e.push_back(R(Sc(0x70), strap));
  // The direct frame.
  e.push_back(W(Mc(0x04), 0x303));
  const uint32_t words04[] = {0x10, 0x14, 0x18, 0x20, 0x24};
  for (int i = 0; i < 5; i++) e.push_back(W(Mc(words04[i]), kSetA[i]));
  e.push_back(W(Mc(0x2C), kSetA[5] | 0x100));
  e.push_back(W(Mc(0x30), kSetA[6]));
  e.push_back(W(Mc(0x200), 0x02492AAE));
  e.push_back(W(Mc(0x204), 0x00001001));
  e.push_back(W(Mc(0x20C), 0x55E00B0B));
  e.push_back(W(Mc(0x210), 0x20000000));
  e.push_back(W(Mc(0x214), kSetA[7]));
  for (int i = 0; i < 7; i++) e.push_back(W(Mc(0x2E0 + 4 * i), kSetA[8 + i]));
  e.push_back(W(Mc(0x290), 0x00100008));
  e.push_back(W(Mc(0x2C0), 6));
  e.push_back(W(Mc(0x34), 0x00020091));
  e.push_back(W(Mc(0x60), 5));
  e.push_back(R(Mc(0x60), 4));
  e.push_back(R(Mc(0x300), 0));
  e.push_back(W(Mc(0x60), 6));
  e.push_back(W(Mc(0x120), kSetA[16]));
  e.push_back(W(Mc(0x0C), 0x42AA5C81));
  e.push_back(W(Mc(0x34), 0x0001AF93));
  // Size detection: a memory wraps every `megabytes`.
  e.push_back(R(Mc(0x04), 0x303));
  e.push_back(R(Mc(0x14), kSetA[1]));
  const std::pair<uint32_t, uint32_t> probes[] = {
      {0xA0100000, 0x41424344}, {0x90100000, 0x35363738}, {0x88100000, 0x292A2B2C}, {0x80100000, 0x1D1E1F10}};
  for (auto [a, v] : probes) e.push_back(W(a, v));
  uint64_t bytes = uint64_t{size.megabytes} << 20;
  auto holds = [&](uint32_t address) {
    // The last probe written to the same place after wrapping wins.
    uint32_t wrapped = static_cast<uint32_t>((address - 0x80000000u) % bytes);
    uint32_t value = 0;
    for (auto [a, v] : probes)
      if ((a - 0x80000000u) % bytes == wrapped) value = v;
    return value;
  };
  for (int i = 0; i < 3; i++) {
    e.push_back(R(probes[i].first, holds(probes[i].first)));
    if (holds(probes[i].first) == probes[i].second) break;
  }
  e.push_back(W(Mc(0x04), 0x300 | size.code));
  e.push_back(W(Mc(0x14), (kSetA[1] & 0xFFFFFF00) | ((kSetA[15] >> (8 * size.code)) & 0xFF)));
  // Finish.
  uint32_t v = 0x300 | size.code;
  e.push_back(R(Mc(0x04), v));
  e.push_back(W(Mc(0x04), v | 0x1000));
  e.push_back(R(Mc(0x04), v | 0x1000 | 0x80000));
  e.push_back(W(Mc(0x04), v | 0x400));
  e.push_back(W(Mc(0x1C), 8));
  e.push_back(W(Mc(0x38), 0xFFFFFF00));
  // Handshake and clocks.
  e.push_back(R(Sc(0x40), 0));
  e.push_back(W(Sc(0x40), 0x41));
  e.push_back(R(Sc(0x0C), 0x06000001));
  e.push_back(W(Sc(0x0C), 0x10000001));
  e.push_back(R(Sc(0x40), 0x41));
  e.push_back(W(Sc(0x40), 0xC0));
  return e;
}

TEST_F(Class40, ColdStartWithSetAFollowsTheSequenceForEveryStrapAndSize) {
  for (uint32_t strap : {0u, kStrapClock}) {
    for (SizeCase size : {SizeCase{128, 0}, SizeCase{256, 1}, SizeCase{512, 2}, SizeCase{1024, 3}}) {
      chip_.stored.clear();
      Strap(strap);
      chip_.stored[Sc(SC_CLOCK_STOP)] = 0x06000001;
      chip_.dramBytes = size.megabytes << 20;
      size_t mark = Mark();
      InitDramClass40(&context_);
      ExpectSameAccesses(Since(mark), ExpectedSetA(strap, size),
                         "strap " + std::to_string(strap) + " size " + std::to_string(size.megabytes));
      EXPECT_EQ(chip_.value(Mc(0x2C0)), 6u);
      EXPECT_EQ(chip_.value(Mc(0x04)) & 3, size.code);
    }
  }
}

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
      uint32_t window = chip_.value(Mc(MC_PHY_WINDOW)) & 0xFF;
      uint32_t gate = (chip_.value(Mc(MC_PHY_GATE)) >> 8) & 0xFF;
      return EngineVerdict{true, windowPasses(window) && (gate == 0x1C || gatePasses(gate)), 0};
    };
    extra_ = [this](uint32_t a) -> std::optional<uint32_t> {
      if (a != Mc(MC_PHY_MARGIN)) return std::nullopt;
      return margin(chip_.value(Mc(MC_PHY_WINDOW)) & 0xFF);
    };
  }
  std::function<bool(uint32_t)> windowPasses = [](uint32_t s) { return s >= 0x48 && s <= 0x4C; };
  std::function<bool(uint32_t)> gatePasses = [](uint32_t s) { return s >= 0x05 && s <= 0x10; };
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
  EXPECT_EQ(chip_.value(Mc(MC_PHY_WINDOW)), 0x00004949u);
  EXPECT_EQ(chip_.value(Mc(MC_PHY_GATE)), 0x00000B06u);
  // First sweep: 0x40-0x47 fail without ending it, 0x48-0x4C pass, 0x4D fails and ends it.
  std::vector<uint32_t> windows;
  for (uint32_t s = 0x40; s <= 0x4D; s++) windows.push_back(s << 8 | s);
  windows.push_back(0x4949);
  EXPECT_EQ(Tried(accesses, MC_PHY_WINDOW), windows);
  // Second sweep: 0x00-0x04 fail, 0x05-0x10 pass, 0x11 ends it, then the middle.
  std::vector<uint32_t> gates = {0x1C06};
  for (uint32_t s = 0; s <= 0x11; s++) gates.push_back(s << 8 | 6);
  gates.push_back(0x0B06);
  EXPECT_EQ(Tried(accesses, MC_PHY_GATE), gates);
  EXPECT_EQ(chip_.value(Mc(0x04)), 0x310u | 1 | 0x400);
  EXPECT_EQ(chip_.value(Mc(0x14)) & 0xFF, 0x45u);  // 256 MiB: code 1 with set B too
}

// One try of a setting, as the trace shows it: off, setting, interface start, on, quick test.
TEST_F(Class40Sweeps, EachSettingIsTriedWithTheInterfaceRestarted) {
  chip_.stored[Mc(MC_PHY_GATE)] = 0x1C06;
  size_t mark = Mark();
  SweepWindowSetting(&session_);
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
    windowPasses = [c](uint32_t s) { return s >= c.lowest && s <= c.highest; };
    margin = [](uint32_t) { return 0x0500u; };  // low byte 0: margin 0
    chip_.stored[Mc(MC_PHY_GATE)] = 0x1C06;
    SweepWindowSetting(&session_);
    EXPECT_EQ(chip_.value(Mc(MC_PHY_WINDOW)), c.window) << c.name;
  }
}

TEST_F(Class40Sweeps, SecondSweepWithoutAPassWritesWhatItsFormulaGives) {
  chip_.engine = [](uint32_t) { return EngineVerdict{true, false, 0}; };
  chip_.stored[Mc(MC_PHY_WINDOW)] = 0x4949;
  size_t mark = Mark();
  SweepGateSetting(&session_);
  EXPECT_EQ(Tried(Since(mark), MC_PHY_GATE).size(), 0x40u + 1);
  EXPECT_EQ(chip_.value(Mc(MC_PHY_GATE)), 0x00008006u);
}

// A start whose bit 0 never clears within 5,000,000 reads, or whose MC 0x300 shows bit 17 or 19,
// is followed by 0, a 10 us pause and 5 again.
TEST_F(Class40, InterfaceStartRetriesAfterATimeoutOrAFailedStart) {
  for (uint32_t failure : {0u, 0x20000u, 0x80000u}) {
    uint64_t busyReads = failure == 0 ? 5'000'000 : 0;
    uint64_t reads = 0;
    bool failedOnce = false;
    extra_ = [&](uint32_t a) -> std::optional<uint32_t> {
      if (a == Mc(MC_PHY_STATUS) && failure != 0 && !failedOnce) return failedOnce = true, failure;
      return std::nullopt;
    };
    auto plain = chip_.script;
    chip_.script = [&](uint32_t a) -> std::optional<uint32_t> {
      if (a == Mc(MC_INTERFACE) && reads++ < busyReads) return 5u;
      return plain(a);
    };
    size_t mark = Mark();
    StartDramInterface(&session_);
    auto accesses = Since(mark, true);
    chip_.script = plain;
    std::vector<ChipAccess> chipOnly;
    for (const auto& a : accesses)
      if (a.kind == ChipAccess::Read || a.kind == ChipAccess::Write) chipOnly.push_back(a);
    std::vector<ChipAccess> expected = {W(Mc(0x60), 5)};
    for (uint64_t i = 0; i < busyReads; i++) expected.push_back(R(Mc(0x60), 5));
    if (failure) expected.push_back(R(Mc(0x60), 4)), expected.push_back(R(Mc(0x300), failure));
    for (ChipAccess a : {W(Mc(0x60), 0), W(Mc(0x60), 5), R(Mc(0x60), 4), R(Mc(0x300), 0), W(Mc(0x60), 6)})
      expected.push_back(a);
    EXPECT_EQ(chipOnly, expected) << "failure " << failure;
    // Between the 0 and the 5 only the timer is read: the pause.
    auto off = std::find(accesses.begin(), accesses.end(), W(Mc(0x60), 0));
    ASSERT_NE(off, accesses.end());
    auto on = std::find(off, accesses.end(), W(Mc(0x60), 5));
    EXPECT_GE(on - off, 3);
    EXPECT_TRUE(std::all_of(off + 1, on, [](const ChipAccess& a) {
      return a.kind == ChipAccess::PortRead && a.address == 0x508;
    }));
    EXPECT_EQ(session_.GaveUp, nullptr);
  }
}

// Keys never acknowledged: the first key wait gives up after its bound, every later wait returns
// at once, and the whole memory phase stays under 100 ms of board time with either parameter set.
// The give-up is reported once, naming the wait.
TEST_F(Class40, KeysNeverAcknowledgedCostLittleAndAreReported) {
  for (uint32_t strap : {0u, kStrapSetB}) {
    StatusCodeCapture capture(*board_);
    chip_.stored.clear();
    Strap(strap);
    keysAnswer_ = false;
    board_->trace().setRecording(false);
    uint64_t start = board_->clock().nanoseconds();
    InitDramClass40(&context_);
    uint64_t spent = board_->clock().nanoseconds() - start;
    EXPECT_GE(spent, 10'000'000u) << "strap " << strap;
    EXPECT_LT(spent, 100'000'000u) << "strap " << strap;
    ASSERT_EQ(capture.codes.size(), 1u);
    EXPECT_EQ(capture.codes[0].type, 0x80000002u);
    EXPECT_EQ(capture.codes[0].value, 0x01030006u);
    EXPECT_EQ(capture.codes[0].text, "system-control key");
    EXPECT_EQ(vga_.crd0Reads, 1u);  // the ready wait too returned at once
    vga_.crd0Reads = 0;
  }
}

// An engine that never finishes: each run would take 5,000,000 reads (1.5 s); the phase deadline
// ends the memory phase soon after 8 s of board time, naming the engine (the phase clock runs on
// past the 24-bit timer's 4.7 s wrap).
TEST_F(Class40Sweeps, EngineThatNeverFinishesEndsThePhaseAtItsDeadline) {
  StatusCodeCapture capture(*board_);
  chip_.engine = [](uint32_t) { return EngineVerdict{false, false, 0}; };
  board_->trace().setRecording(false);
  uint64_t start = board_->clock().nanoseconds();
  InitDramClass40(&context_);
  uint64_t spent = board_->clock().nanoseconds() - start;
  EXPECT_GE(spent, 8'000'000'000u);
  EXPECT_LT(spent, 8'100'000'000u);
  ASSERT_EQ(capture.codes.size(), 1u);
  EXPECT_EQ(capture.codes[0].text, "test engine");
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
