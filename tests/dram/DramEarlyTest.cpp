// The early revisions' DRAM start-up against the scripted chip stub: the table with its delays,
// the calibration and its repeated scans, the completion flags per revision, and the bounds.
#include <gtest/gtest.h>

#include <algorithm>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramEarly.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramTestEngine.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "dram/ChipWindowStub.h"

namespace dramtest {
namespace {

class Early : public DramStubTest {
 protected:
  // The engine passes while every byte of MC 0x68 lies in [lowest, highest].
  void PassingWindow(uint32_t lowest, uint32_t highest) {
    chip_.engine = [this, lowest, highest](uint32_t) {
      uint32_t v = chip_.value(Mc(MC_DELAY)) & 0xFF;
      return EngineVerdict{true, v >= lowest && v <= highest, 0};
    };
  }
  void AskForCalibration() {
    extra_ = [](uint32_t a) -> std::optional<uint32_t> {
      if (a == Mc(MC_CLOCK_SETTING)) return 0x5061u;
      return std::nullopt;
    };
  }
  // The values written to MC 0x68, in order.
  std::vector<uint32_t> DelaysWritten(size_t mark) {
    std::vector<uint32_t> list;
    for (const auto& a : To(WritesOf(Since(mark)), Mc(MC_DELAY))) list.push_back(a.value);
    return list;
  }
};

// The table as the chip's documentation lists it, written again here.
const std::pair<uint32_t, uint32_t> kTable[] = {
    {0x108, 0}, {0x120, 0x4A21}, {0xFF00, 67}, {0x000, MemoryControllerKey}, {0x004, 0x89},
    {0x008, 0x22331353}, {0x00C, 0x0D07000B}, {0x010, 0x11113333}, {0x020, 0x00110350},
    {0x028, 0x1E0828F0}, {0x024, 1}, {0x01C, 0}, {0x014, 3}, {0xFF00, 67}, {0x018, 0x131},
    {0x014, 1}, {0xFF00, 67}, {0x018, 0x31}, {0x014, 1}, {0xFF00, 67}, {0x028, 0x1E0828F1},
    {0x024, 3}, {0x02C, 0x1F0F28FB}, {0x030, 0xFFFFFE01}};

TEST_F(Early, ColdStartPlaysTheTableWithItsDelaysAndSetsTheFlags) {
  for (uint8_t revision : {0x0F, 0x10}) {
    uint32_t flags = revision < 0x10 ? Mc(0x140) : Sc(0x40);
    chip_.stored.clear();
    chip_.stored[flags] = 0x12345601;
    size_t mark = Mark();
    VideoDeviceContext context = Context(revision);
    InitDramEarly(&context);
    auto accesses = Since(mark, true);
    std::vector<ChipAccess> chipOnly;
    for (const auto& a : accesses)
      if (a.kind == ChipAccess::Read || a.kind == ChipAccess::Write) chipOnly.push_back(a);
    std::vector<ChipAccess> expected = {W(Mc(0x100), EarlyAccessKey), R(Mc(0x100), EarlyAccessKey)};
    for (auto [r, v] : kTable)
      if (r != 0xFF00) expected.push_back(W(Mc(r), v));
    expected.push_back(R(Mc(0x120), 0x4A21));  // the table's value: no calibration, MC 0x68 untouched
    expected.push_back(R(flags, 0x12345601));
    expected.push_back(W(flags, 0x123456C1));
    ExpectSameAccesses(chipOnly, expected, "revision " + std::to_string(revision));

    // Each delay entry is fifteen waits of 67 us: only timer reads lie between the writes around it.
    auto key = std::find(accesses.begin(), accesses.end(), W(Mc(0x120), 0x4A21));
    auto next = std::find(key, accesses.end(), W(Mc(0x000), MemoryControllerKey));
    ASSERT_NE(next, accesses.end());
    EXPECT_TRUE(std::all_of(key + 1, next, [](const ChipAccess& a) {
      return a.kind == ChipAccess::PortRead && a.address == ACPI_TIMER_PORT;
    }));
  }
}

TEST_F(Early, DelayEntriesTakeFifteenTimesTheirValue) {
  EarlyDramEntry table[] = {{EARLY_TABLE_DELAY, 0, 67}, {EARLY_TABLE_END, 0, 0xFFFFFFFF}};
  uint64_t start = board_->clock().nanoseconds();
  PlayEarlyDramTable(kRegisterBase, table);
  uint64_t spent = board_->clock().nanoseconds() - start;
  EXPECT_GE(spent, 15u * 67'000);
  EXPECT_LT(spent, 15u * 69'000);
}

TEST_F(Early, RunningChipIsLeftAlone) {
  vga_.cr[0xD0] = 0xC0;
  size_t mark = Mark();
  VideoDeviceContext context = Context(0x08);
  InitDramEarly(&context);
  EXPECT_TRUE(Since(mark).empty());
}

// Window 20-40: seven sixteenths in is 20 + (20 x 7) / 16 = 28.
TEST_F(Early, CalibrationLandsSevenSixteenthsIntoThePassingWindow) {
  PassingWindow(20, 40);
  AskForCalibration();
  size_t mark = Mark();
  VideoDeviceContext context = Context(0x10);
  InitDramEarly(&context);
  std::vector<uint32_t> expected;
  for (uint32_t v = 0; v <= 41; v++) expected.push_back(v * 0x01010101u);
  expected.push_back(0x1C1C1C1C);
  EXPECT_EQ(DelaysWritten(mark), expected);  // the first failure after 10 passes ends the scan
  EXPECT_EQ(chip_.value(Mc(MC_DELAY)), 0x1C1C1C1Cu);
  EXPECT_EQ(chip_.value(Mc(MC_TEST_LENGTH)), 0x3FFFu);
}

// Passing at 0-9 and failing at 10 stops the scan (10 passes before a failure); a window of 9 is
// too narrow, so the scan runs again, here onto a chip that has settled to 0-20.
TEST_F(Early, NarrowWindowIsScannedAgain) {
  int scans = 0;
  chip_.onWrite = [&](uint32_t a, uint32_t v) {
    if (a == Mc(MC_DELAY) && v == 0) scans++;
  };
  chip_.engine = [&](uint32_t) {
    uint32_t v = chip_.value(Mc(MC_DELAY)) & 0xFF;
    return EngineVerdict{true, scans == 1 ? v <= 9 : v <= 20, 0};
  };
  size_t mark = Mark();
  CalibrateEarlyDelay(&session_);
  auto delays = DelaysWritten(mark);
  std::vector<uint32_t> expected;
  for (uint32_t v = 0; v <= 10; v++) expected.push_back(v * 0x01010101u);
  for (uint32_t v = 0; v <= 21; v++) expected.push_back(v * 0x01010101u);
  expected.push_back((20 * 7 / 16) * 0x01010101u);
  EXPECT_EQ(delays, expected);
  EXPECT_EQ(To(WritesOf(Since(mark)), Mc(MC_TEST_LENGTH)).size(), 2u);  // once per scan
  EXPECT_EQ(session_.GaveUp, nullptr);
}

// An engine that always fails: the repeated scans give up after their bound, the phase ends well
// inside its deadline, MC 0x68 keeps the last setting scanned, and the give-up is reported.
TEST_F(Early, CalibrationThatNeverFindsAWindowGivesUp) {
  chip_.engine = [](uint32_t) { return EngineVerdict{true, false, 0}; };
  AskForCalibration();
  board_->trace().setRecording(false);
  uint64_t start = board_->clock().nanoseconds();
  VideoDeviceContext context = Context(0x10);
  InitDramEarly(&context);
  uint64_t spent = board_->clock().nanoseconds() - start;
  EXPECT_GE(spent, 2'000'000'000u);
  EXPECT_LT(spent, 3'000'000'000u);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].text, "early delay calibration");
  EXPECT_EQ(chip_.value(Mc(MC_DELAY)), 99u * 0x01010101u);
  EXPECT_EQ(chip_.value(Sc(SC_HANDSHAKE)) & 0xC0, 0xC0u);
}

TEST_F(Early, KeyThatIsNeverReadBackCostsLittle) {
  keysAnswer_ = false;
  extra_ = [](uint32_t a) -> std::optional<uint32_t> {
    if (a == Mc(MC_EARLY_KEY)) return 0u;
    return std::nullopt;
  };
  board_->trace().setRecording(false);
  uint64_t start = board_->clock().nanoseconds();
  VideoDeviceContext context = Context(0x10);
  InitDramEarly(&context);
  uint64_t spent = board_->clock().nanoseconds() - start;
  EXPECT_LT(spent, 100'000'000u);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].text, "early access key");
}

}  // namespace
}  // namespace dramtest
