// The memory phase's polling primitive: when it reads the timer, how its bounds count, and what a
// give-up does to later waits.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramSession.h"
#include "dram/ChipWindowStub.h"

namespace dramtest {
namespace {

class DramPollTest : public DramStubTest {
 protected:
  // A probe that comes true at attempt `metAt` (0: never), counting its calls.
  struct Counter {
    uint64_t calls = 0;
    uint64_t metAt = 0;
  };
  static BOOLEAN Probe(DramSession*, VOID* context) {
    auto* c = static_cast<Counter*>(context);
    c->calls++;
    return c->metAt != 0 && c->calls >= c->metAt;
  }
  uint64_t TimerReadsSince(size_t mark) {
    uint64_t n = 0;
    for (const auto& a : Since(mark, true)) n += a.kind == ChipAccess::PortRead && a.address == ACPI_TIMER_PORT;
    return n;
  }
};

TEST_F(DramPollTest, TimerIsReadOnlyAfterEveryStrideOfAttempts) {
  const DramWait wait = {"w", 0, DramTicks(1000000), 8};
  struct Case { uint64_t metAt, timerReads; };
  for (Case c : {Case{1, 0}, Case{8, 0}, Case{9, 1}, Case{17, 2}, Case{64, 7}}) {
    Counter counter{0, c.metAt};
    size_t mark = Mark();
    EXPECT_EQ(DramPoll(&session_, &wait, Probe, &counter), DRAM_WAIT_MET);
    EXPECT_EQ(counter.calls, c.metAt);
    EXPECT_EQ(TimerReadsSince(mark), c.timerReads) << "met at " << c.metAt;
  }
}

TEST_F(DramPollTest, AttemptLimitEndsTheWaitWithoutGivingUp) {
  const DramWait wait = {"w", 100, 0, 16};
  Counter counter;
  EXPECT_EQ(DramPoll(&session_, &wait, Probe, &counter), DRAM_WAIT_EXHAUSTED);
  EXPECT_EQ(counter.calls, 100u);
  EXPECT_EQ(session_.GaveUp, nullptr);
}

// A probe attempt here costs nothing on the board, so only the timer reads move the clock: the
// wait gives up at the first reading at least the time limit after its first reading.
TEST_F(DramPollTest, TimeLimitRunsFromTheWaitsFirstReading) {
  const DramWait wait = {"slow thing", 0, DramTicks(1000), 1};  // 1 ms
  Counter counter;
  uint64_t start = board_->clock().nanoseconds();
  EXPECT_EQ(DramPoll(&session_, &wait, Probe, &counter), DRAM_WAIT_GAVE_UP);
  uint64_t spent = board_->clock().nanoseconds() - start;
  EXPECT_GE(spent, 1'000'000u);
  EXPECT_LT(spent, 1'001'000u);
  EXPECT_STREQ(session_.GaveUp, "slow thing");
}

TEST_F(DramPollTest, AfterAGiveUpEveryWaitReturnsAtOnceWithoutAnAttempt) {
  session_.GaveUp = "earlier";
  const DramWait wait = {"w", 0, 0, 1};
  Counter counter{0, 1};
  size_t mark = Mark();
  EXPECT_EQ(DramPoll(&session_, &wait, Probe, &counter), DRAM_WAIT_GAVE_UP);
  EXPECT_EQ(counter.calls, 0u);
  EXPECT_EQ(Mark(), mark);
  EXPECT_STREQ(session_.GaveUp, "earlier");  // the first name stays
}

// A wait with no time of its own still ends at the phase deadline, counted from the phase's first
// timer reading across waits.
TEST_F(DramPollTest, PhaseDeadlineEndsAWaitWithoutATimeLimit) {
  const DramWait first = {"first", 0, 0, 1};
  Counter once{0, 2};
  EXPECT_EQ(DramPoll(&session_, &first, Probe, &once), DRAM_WAIT_MET);  // takes the first reading
  // Two steps each shorter than the counter's 4.7 s wrap, a reading between them.
  board_->clock().advance(4'000'000'000u);
  Counter again{0, 2};
  EXPECT_EQ(DramPoll(&session_, &first, Probe, &again), DRAM_WAIT_MET);
  board_->clock().advance(3'999'000'000u);
  const DramWait endless = {"endless", 0, 0, 1};
  Counter never;
  EXPECT_EQ(DramPoll(&session_, &endless, Probe, &never), DRAM_WAIT_GAVE_UP);
  EXPECT_STREQ(session_.GaveUp, "endless");
  EXPECT_GE(session_.ElapsedTicks, DRAM_PHASE_DEADLINE_TICKS);
  EXPECT_LT(never.calls, 2000u);
}

// A phase of many short waits on a slow chip: each attempt takes 10 us of board time, and every
// wait is met just before its own stride would read the timer. Counted per wait only, no wait
// ever read the clock and the phase ran on for as long as the chip kept it busy; counted over the
// phase, the unmet attempts read it every stride and the deadline ends the phase on time.
TEST_F(DramPollTest, ManyShortWaitsStillEndThePhaseAtItsDeadline) {
  const DramWait wait = {"short wait", 0, 0, DRAM_TIMER_STRIDE};
  uint64_t start = board_->clock().nanoseconds();
  DramWaitResult result = DRAM_WAIT_MET;
  unsigned waits = 0;
  for (; waits < 2000 && result != DRAM_WAIT_GAVE_UP; waits++) {
    uint64_t calls = 0;
    auto slow = [](DramSession*, VOID* context) -> BOOLEAN {
      auto* state = static_cast<std::pair<board::BoardClock*, uint64_t*>*>(context);
      state->first->advance(10'000);
      return ++*state->second >= DRAM_TIMER_STRIDE - 1;
    };
    std::pair<board::BoardClock*, uint64_t*> state{&board_->clock(), &calls};
    result = DramPoll(&session_, &wait, slow, &state);
  }
  uint64_t spent = board_->clock().nanoseconds() - start;
  EXPECT_EQ(result, DRAM_WAIT_GAVE_UP);
  EXPECT_STREQ(session_.GaveUp, "short wait");
  EXPECT_GE(spent, 8'000'000'000u);
  EXPECT_LT(spent, 8'030'000'000u);  // the first reading comes one stride of attempts in
}

// A timer that does not count (its block not decoded: the port reads all ones) still ends a wait.
TEST_F(DramPollTest, MissingTimerStillEndsAWait) {
  auto b = testsupport::MakeBoard();  // fresh board: the ACPI block is not decoded
  DramSession session;
  StartDramSession(&session, kRegisterBase);
  const DramWait wait = {"w", 0, DramTicks(10000), 1};
  Counter counter;
  EXPECT_EQ(DramPoll(&session, &wait, Probe, &counter), DRAM_WAIT_GAVE_UP);
  // One reading to start the wait's time, then 1 ms per reading up to 10 ms.
  EXPECT_GE(counter.calls, 11u);
  EXPECT_LE(counter.calls, 12u);
  board_->makeCurrent();
}

}  // namespace
}  // namespace dramtest
