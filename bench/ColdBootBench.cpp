// Whole boots of a cold chip against a warm one on the modelled memory controller: the
// revision-0x41 chip with parameter set B (both calibration sweeps) and an early revision with its
// delay calibration. Counters: device accesses by kind, board time, engine runs; host time is the
// benchmark's own. Tracing is off as in a benchmark of throughput (the counters still count).
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "board/VirtualBoard.h"
#include "board/chip/GraphicsChip.h"

namespace {

using Settings = std::initializer_list<std::pair<const char*, const char*>>;

void BootOnce(benchmark::State& state, Settings settings) {
  board::BoardSettings s;
  for (const auto& [k, v] : settings) s.set(k, v);
  uint64_t reads = 0, writes = 0, ports = 0, boardNs = 0, runs = 0;
  for (auto _ : state) {
    auto b = std::make_unique<board::VirtualBoard>(s);
    b->trace().setRecording(false);
    b->boot();
    const board::Trace& t = b->trace();
    reads += t.count(board::TraceOp::MemRead);
    writes += t.count(board::TraceOp::MemWrite);
    ports += t.count(board::TraceOp::IoRead) + t.count(board::TraceOp::IoWrite);
    boardNs += b->clock().nanoseconds();
    runs += b->component<board::GraphicsChip>()->memoryController().engine().runs().size();
    if (!b->component<board::GraphicsChip>()->memoryController().trained()) state.SkipWithError("not trained");
  }
  double n = static_cast<double>(state.iterations());
  state.counters["mem_reads"] = static_cast<double>(reads) / n;
  state.counters["mem_writes"] = static_cast<double>(writes) / n;
  state.counters["port_accesses"] = static_cast<double>(ports) / n;
  state.counters["board_ms"] = static_cast<double>(boardNs) / 1e6 / n;
  state.counters["engine_runs"] = static_cast<double>(runs) / n;
}

void BM_WarmBootClass40(benchmark::State& state) { BootOnce(state, {}); }
void BM_ColdBootClass40SetB(benchmark::State& state) {
  BootOnce(state, {{"chip.memory_running", "0"}, {"chip.strap", "0x01000000"}});
}
void BM_WarmBootEarly(benchmark::State& state) { BootOnce(state, {{"chip.revision", "0x10"}}); }
void BM_ColdBootEarlyCalibrated(benchmark::State& state) {
  BootOnce(state, {{"chip.revision", "0x10"}, {"chip.memory_running", "0"}, {"chip.early_calibration", "1"}});
}

BENCHMARK(BM_WarmBootClass40)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ColdBootClass40SetB)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WarmBootEarly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ColdBootEarlyCalibrated)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
