#pragma once
// The board's one clock. Every access through the platform layer advances it by a fixed cost, so
// busy-waits on the ACPI timer end after a bounded number of reads and the report can give the
// simulated boot time. Costs in nanoseconds:
//   port read or write 500 (an LPC/legacy I/O cycle), memory read 200 (a non-posted device read),
//   memory write 50 (a posted write), PAUSE 20, MM7 and interrupt-flag operations 1.
#include <cstdint>

namespace board {

struct AccessCost {
  static constexpr uint64_t Port = 500;
  static constexpr uint64_t MemoryRead = 200;
  static constexpr uint64_t MemoryWrite = 50;
  static constexpr uint64_t Pause = 20;
  static constexpr uint64_t Register = 1;
};

class BoardClock {
 public:
  static constexpr uint32_t AcpiTimerHz = 3579545;

  void advance(uint64_t ns) { ns_ += ns; }
  uint64_t nanoseconds() const { return ns_; }
  uint64_t microseconds() const { return ns_ / 1000; }
  // The ACPI power-management timer: 24 bits at AcpiTimerHz.
  uint32_t acpiTimerCount() const {
    unsigned __int128 ticks = static_cast<unsigned __int128>(ns_) * AcpiTimerHz / 1000000000u;
    return static_cast<uint32_t>(ticks) & 0xFFFFFFu;
  }

 private:
  uint64_t ns_ = 0;
};

}  // namespace board
