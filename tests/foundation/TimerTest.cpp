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
  return (b.clock().nanoseconds() - startNs) * 3579545ull / 1000000000ull;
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
    uint64_t elapsedTicks = (b->clock().nanoseconds() - startNs) * 3579545ull / 1000000000ull;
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
  uint64_t topNs = (0xFFFFF0ull * 1000000000ull) / 3579545ull;
  b->clock().advance(topNs - b->clock().nanoseconds());
  ASSERT_GE(Ticks(*b), 0xFFFFE0u);
  uint64_t elapsed = MeasureWait(*b, 0x100);
  EXPECT_GE(elapsed, 0x100u);
  EXPECT_LE(elapsed, 0x108u);
  EXPECT_LT(Ticks(*b), 0x1000u);
}

// A timer block that is not decoded reads all ones; waiting on it would never end.
TEST(AcpiTimer, UndecodedTimerDoesNotHang) {
  auto b = MakeBoard({{"acpi.decode", "0"}});
  size_t start = b->trace().size();
  EXPECT_EQ(DelayMicroseconds(1000), 1000u);
  EXPECT_EQ(TimerReads(*b, start), 1u);
}

}  // namespace
