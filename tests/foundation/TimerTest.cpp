#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "support/BoardFixture.h"

using testsupport::MakeBoard;

namespace {

uint32_t Ticks(const board::VirtualBoard& b) {
  return const_cast<board::VirtualBoard&>(b).clock().acpiTimerCount();
}

uint64_t TimerReads(board::VirtualBoard& b, size_t from) {
  uint64_t reads = 0;
  for (const auto& e : b.trace().since(from)) {
    if (e.op == board::TraceOp::IoRead && e.address == ACPI_TIMER_PORT) reads++;
  }
  return reads;
}

// Elapsed ticks of one wait, measured on the board's clock.
uint64_t MeasureWait(board::VirtualBoard& b, uint32_t ticks) {
  uint64_t startNs = b.clock().nanoseconds();
  PmTimerWait(ticks);
  return (b.clock().nanoseconds() - startNs) * ACPI_TIMER_FREQUENCY / 1000000000ull;
}

TEST(AcpiTimer, DelayOfZeroMakesOnePassAndEndsOnceTheCounterMoves) {
  auto b = MakeBoard({{"acpi.decode", "1"}});
  size_t start = b->trace().size();
  uint32_t before = Ticks(*b);
  EXPECT_EQ(DelayMicroseconds(0), 0u);
  EXPECT_GT(Ticks(*b), before);
  EXPECT_GE(TimerReads(*b, start), 2u);
}

TEST(AcpiTimer, TickArithmeticUsesTheTimerFrequency) {
  struct Case {
    uint32_t us;
    uint64_t minTicks;
  } cases[] = {{1, 3}, {100, 357}, {1000, 3579}, {20000, 71590}};
  for (const Case& c : cases) {
    auto b = MakeBoard({{"acpi.decode", "1"}});
    uint64_t startNs = b->clock().nanoseconds();
    EXPECT_EQ(DelayMicroseconds(c.us), c.us);
    uint64_t elapsedTicks = (b->clock().nanoseconds() - startNs) * ACPI_TIMER_FREQUENCY / 1000000000ull;
    EXPECT_GE(elapsedTicks, c.minTicks) << c.us << " us";
    EXPECT_LE(elapsedTicks, c.minTicks + 4) << c.us << " us";  // a few reads of slack
  }
}

TEST(AcpiTimer, LongWaitRunsTheRemainderThenFullSteps) {
  auto b = MakeBoard({{"acpi.decode", "1"}});
  uint64_t elapsed = MeasureWait(*b, 0x400001);
  EXPECT_GE(elapsed, 0x400001u);
  EXPECT_LE(elapsed, 0x400001u + 8);
}

TEST(AcpiTimer, TargetBeyondTheTopEndsAfterTheCounterWraps) {
  auto b = MakeBoard({{"acpi.decode", "1"}});
  // Bring the 24-bit counter close to its top, then wait across the wrap.
  uint64_t topNs = (0xFFFFF0ull * 1000000000ull) / ACPI_TIMER_FREQUENCY;
  b->clock().advance(topNs - b->clock().nanoseconds());
  ASSERT_GE(Ticks(*b), 0xFFFFE0u);
  uint64_t elapsed = MeasureWait(*b, 0x100);
  EXPECT_GE(elapsed, 0x100u);
  EXPECT_LE(elapsed, 0x108u);
  EXPECT_LT(Ticks(*b), 0x1000u);
}

// A timer block scripted read by read: it counts by Stride from Start for Running reads, then
// behaves as told. A watchdog takes over after WatchdogReads reads and counts on, so that a wait
// with no bound of its own still ends and the test reports its read count instead of hanging.
// Sits where the ACPI block would answer; the board's own block is left undecoded.
class ScriptedTimer : public board::IoDevice {
 public:
  enum class After { KeepsCounting, Stops, ReadsAllOnes, ReadsZero, RunsBackwards, Toggles };
  static constexpr uint64_t WatchdogReads = 1'000'000;

  ScriptedTimer(uint32_t start, uint32_t stride, uint64_t running, After after)
      : value_(start), stride_(stride), running_(running), after_(after) {}
  uint64_t reads() const { return reads_; }

  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override {
    if (port != ACPI_TIMER_PORT || width != 4) return false;
    value = next();
    reads_++;
    return true;
  }
  bool ioWrite(uint16_t, unsigned, uint32_t) override { return false; }

 private:
  uint32_t next() {
    if (reads_ == 0) return value_;
    After now = reads_ < running_ ? After::KeepsCounting : after_;
    if (reads_ >= WatchdogReads) now = After::KeepsCounting;
    switch (now) {
      case After::KeepsCounting: value_ = (value_ + stride_) & 0xFFFFFF; return value_;
      case After::Stops: return value_;
      case After::ReadsAllOnes: return 0xFFFFFFFFu;
      case After::ReadsZero: return 0;
      case After::RunsBackwards: value_ = (value_ - 1) & 0xFFFFFF; return value_;
      case After::Toggles: return (reads_ & 1) ? value_ : (value_ + 1) & 0xFFFFFF;
    }
    return value_;
  }

  uint32_t value_;
  uint32_t stride_;
  uint64_t running_;
  After after_;
  uint64_t reads_ = 0;
};

struct ScriptedCase {
  const char* what;
  uint32_t ticks;
  uint32_t start, stride;
  uint64_t running;
  ScriptedTimer::After after;
  uint64_t reads;      // exactly, for a timer that keeps counting
  uint64_t maxReads;   // at most, for one that does not
};

uint64_t ReadsOfOneWait(const ScriptedCase& c) {
  auto b = MakeBoard({{"acpi.decode", "0"}});
  ScriptedTimer timer(c.start, c.stride, c.running, c.after);
  b->io().attach(&timer);
  PmTimerWait(c.ticks);
  return timer.reads();
}

// A counting timer sees exactly the reads the wait always made: one to start each pass, then one
// per reading until the first beyond its target. A timer that stops, vanishes, runs backwards or
// jumps back and forth ends every wait, even one of several passes, after a bounded number.
TEST(AcpiTimer, EveryWaitEndsAndACountingTimerSeesTheSameReads) {
  using After = ScriptedTimer::After;
  constexpr uint64_t Bound = 1100;
  const ScriptedCase cases[] = {
      {"0 ticks", 0, 0x1000, 1, ~0ull, After::KeepsCounting, 2, 0},
      {"7 ticks", 7, 0x1000, 1, ~0ull, After::KeepsCounting, 9, 0},
      {"across the wrap", 0x20, 0xFFFFF0, 1, ~0ull, After::KeepsCounting, 0x22, 0},
      {"two passes", 0x400001, 0, 0x1000, ~0ull, After::KeepsCounting, 2 + 0x402, 0},
      {"a timer that never moves", 0x100, 0x1234, 1, 0, After::Stops, 0, Bound},
      {"stops in the middle", 0x100000, 0x1234, 1, 500, After::Stops, 0, 500 + Bound},
      {"stops in a later pass", 0x1000000, 0, 0x1000, 3000, After::Stops, 0, 3000 + Bound},
      {"vanishes to all ones", 0x100000, 0x1234, 1, 100, After::ReadsAllOnes, 0, 101},
      {"vanishes to zero", 0x100000, 0x1234, 1, 100, After::ReadsZero, 0, 100 + Bound},
      {"runs backwards", 0x100000, 0x1234, 1, 10, After::RunsBackwards, 0, 10 + Bound},
      {"jumps back and forth", 0x100000, 0x1234, 1, 10, After::Toggles, 0, 10 + Bound},
  };
  for (const ScriptedCase& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t reads = ReadsOfOneWait(c);
    if (c.maxReads == 0) {
      EXPECT_EQ(reads, c.reads);
    } else {
      EXPECT_LE(reads, c.maxReads);
    }
  }
}

// A timer block that is not decoded reads all ones; waiting on it would never end.
TEST(AcpiTimer, UndecodedTimerDoesNotHang) {
  auto b = MakeBoard({{"acpi.decode", "0"}});
  size_t start = b->trace().size();
  EXPECT_EQ(DelayMicroseconds(1000), 1000u);
  EXPECT_EQ(TimerReads(*b, start), 1u);
}

}  // namespace
