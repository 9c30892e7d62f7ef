// Whole boots of the virtual board whose graphics chip comes up cold, against a warm boot: the
// revision-0x40 class with parameter set B (both calibration sweeps), an early revision with its
// delay calibration, and the revision-0x20 class with DDR2 and DDR3 and its full calibration. Host time per boot, and per boot the device accesses by kind, the board
// time they cost and the test-engine runs the calibrations made.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "board/VirtualBoard.h"
#include "board/chip/GraphicsChip.h"

namespace {

using board::TraceOp;
using Settings = std::initializer_list<std::pair<const char*, const char*>>;

void BootBenchmark(benchmark::State& state, Settings settings) {
  board::BoardSettings s;
  for (const auto& [k, v] : settings) s.set(k, v);
  double ios[2] = {}, mems[2] = {}, boardMs = 0, runs = 0;
  for (auto _ : state) {
    auto b = std::make_unique<board::VirtualBoard>(s);
    b->makeCurrent();
    b->trace().setRecording(false);  // the counters still count
    b->boot();
    ios[0] += static_cast<double>(b->trace().count(TraceOp::IoRead));
    ios[1] += static_cast<double>(b->trace().count(TraceOp::IoWrite));
    mems[0] += static_cast<double>(b->trace().count(TraceOp::MemRead));
    mems[1] += static_cast<double>(b->trace().count(TraceOp::MemWrite));
    boardMs += static_cast<double>(b->clock().nanoseconds()) / 1e6;
    runs += static_cast<double>(b->component<board::GraphicsChip>()->memoryController().engine().runs().size());
  }
  double n = static_cast<double>(state.iterations());
  state.counters["io_reads"] = ios[0] / n;
  state.counters["io_writes"] = ios[1] / n;
  state.counters["mem_reads"] = mems[0] / n;
  state.counters["mem_writes"] = mems[1] / n;
  state.counters["board_ms"] = boardMs / n;
  state.counters["engine_runs"] = runs / n;
}

void BM_WarmBoot(benchmark::State& state) { BootBenchmark(state, {}); }
void BM_WarmBootEarly(benchmark::State& state) { BootBenchmark(state, {{"chip.revision", "0x0F"}}); }
void BM_ColdBootClass40SetB(benchmark::State& state) {
  BootBenchmark(state, {{"chip.memory_running", "0"}, {"chip.strap", "0x01000000"}});
}
void BM_ColdBootEarlyCalibrated(benchmark::State& state) {
  BootBenchmark(state, {{"chip.revision", "0x0F"},
                        {"chip.memory_running", "0"},
                        {"chip.early_calibration", "1"}});
}

// The revision-0x20 class: DDR2 and DDR3 (timing selector 1), each with the full calibration:
// the phase-offset search (the default controller keeps MC 0x04 bit 10), the lane-setting
// search, the deskew, the centring and the delay group.
void BM_WarmBootClass20(benchmark::State& state) { BootBenchmark(state, {{"chip.revision", "0x30"}}); }
void BM_ColdBootClass20Ddr2(benchmark::State& state) {
  BootBenchmark(state, {{"chip.revision", "0x30"}, {"chip.memory_running", "0"}, {"chip.strap", "0x01000000"}});
}
void BM_ColdBootClass20Ddr3(benchmark::State& state) {
  BootBenchmark(state, {{"chip.revision", "0x30"}, {"chip.memory_running", "0"}, {"chip.strap", "0x02000000"}});
}

BENCHMARK(BM_WarmBoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmBootEarly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdBootClass40SetB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdBootEarlyCalibrated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmBootClass20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdBootClass20Ddr2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdBootClass20Ddr3)->Unit(benchmark::kMillisecond);

}  // namespace
