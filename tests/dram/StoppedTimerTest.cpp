// An ACPI timer that stops counting (or reads one constant value) must not hang the memory phase:
// its time-bounded waits still end, and a cold chip that never answers costs a bounded number of
// accesses and is reported as a give-up.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramSession.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "dram/ChipWindowStub.h"

namespace dramtest {
namespace {

// Answers at the timer port in place of the board's ACPI block (whose decoding the fixture turns
// off): counts by Stride for CountingReads readings, then reads the same value on. A watchdog
// lets it count again (by 0x1000) after WatchdogReads readings, so that a phase that would wait on it for
// ever still ends and the test reports how long it read instead of hanging.
class StoppingTimer : public board::IoDevice {
 public:
  static constexpr uint64_t WatchdogReads = 100000;

  void Reset(uint32_t value, uint32_t stride, uint64_t countingReads) {
    value_ = value;
    stride_ = stride;
    countingReads_ = countingReads;
    reads_ = 0;
  }
  uint64_t reads() const { return reads_; }

  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override {
    if (port != ACPI_TIMER_PORT || width != 4) return false;
    reads_++;
    if (reads_ <= countingReads_) value_ = (value_ + stride_) & ACPI_TIMER_COUNT_MASK;
    if (reads_ > WatchdogReads) value_ = (value_ + 0x1000) & ACPI_TIMER_COUNT_MASK;
    value = value_;
    return true;
  }
  bool ioWrite(uint16_t, unsigned, uint32_t) override { return false; }

 private:
  uint32_t value_ = 0;
  uint32_t stride_ = 0;
  uint64_t countingReads_ = 0;
  uint64_t reads_ = 0;
};

class StoppedTimer : public DramStubTest {
 protected:
  StoppedTimer() {
    PciConfigWrite8(PciAddress(0, 31, 2, 0x44), 0);  // the board's own timer stops answering
    board_->io().attach(&timer_);
    timer_.Reset(0x123456, 0, 0);
  }
  StoppingTimer timer_;
};

// The wait's first reading starts its time; every later one that shows no progress counts as
// 1 ms (3579 ticks), so a 10 ms wait (35795 ticks) gives up eleven readings later, whether the
// timer stood still from the start (at zero, too, which is no absent-timer value) or stopped after
// counting a while (19 x 0x40 ticks counted, then ten readings).
TEST_F(StoppedTimer, TimeBoundedWaitEndsAfterItsLimitInReadings) {
  struct Case {
    const char* what;
    uint32_t value, stride;
    uint64_t countingReads;
    uint64_t reads;
  } cases[] = {
      {"stopped from the start", 0x123456, 0, 0, 12},
      {"stopped at zero", 0, 0, 0, 12},
      {"stops after counting, across the wrap", 0xFFFF00, 0x40, 20, 30},
  };
  const DramWait wait = {"stuck wait", 0, DramTicks(10000), 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDramSession(&session_, kRegisterBase);
    timer_.Reset(c.value, c.stride, c.countingReads);
    uint64_t calls = 0;
    auto never = [](DramSession*, VOID* context) -> BOOLEAN {
      ++*static_cast<uint64_t*>(context);
      return FALSE;
    };
    EXPECT_EQ(DramPoll(&session_, &wait, never, &calls), DRAM_WAIT_GAVE_UP);
    EXPECT_STREQ(session_.GaveUp, "stuck wait");
    EXPECT_EQ(timer_.reads(), c.reads);
    EXPECT_EQ(calls, timer_.reads());
  }
}

// A cold chip of each class whose keys are never acknowledged, on a stopped timer: the first key
// wait gives up after a dozen timer readings (a stride of register reads each), every later wait
// returns at once, each delay of the sequence ends after its own run of readings without
// progress, the whole phase stays under 100 ms of board time, and the give-up is reported once,
// naming the key.
TEST_F(StoppedTimer, ColdChipThatNeverTakesItsKeyEndsAndIsReported) {
  struct Case {
    uint8_t revision;
    const char* key;
  } cases[] = {{0x41, "system-control key"}, {0x30, "system-control key"}, {0x10, "early access key"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + std::string(" of revision ") + std::to_string(c.revision));
    size_t reported = Reports().size();
    chip_.stored.clear();
    keysAnswer_ = false;
    extra_ = [](uint32_t a) -> std::optional<uint32_t> {
      if (a == Mc(MC_EARLY_KEY)) return 0u;
      return std::nullopt;
    };
    timer_.Reset(0x123456, 0, 0);
    board_->trace().setRecording(false);
    uint64_t start = board_->clock().nanoseconds();
    VideoDeviceContext context = Context(c.revision);
    switch (MemoryClassOf(c.revision)) {
      case CHIP_MEMORY_CLASS40: InitDramClass40(&context); break;
      case CHIP_MEMORY_CLASS20: InitDramClass20(&context); break;
      default: InitDramEarly(&context); break;
    }
    uint64_t spent = board_->clock().nanoseconds() - start;
    EXPECT_LT(timer_.reads(), StoppingTimer::WatchdogReads);
    EXPECT_LT(spent, 100'000'000u);
    ASSERT_EQ(Reports().size(), reported + 1);
    EXPECT_EQ(Reports()[reported].type, 0x80000002u);
    EXPECT_EQ(Reports()[reported].value, 0x01030006u);
    EXPECT_EQ(Reports()[reported].text, c.key);
  }
}

}  // namespace
}  // namespace dramtest
