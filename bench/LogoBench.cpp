// The whole logo on the virtual board: 48 strip lookups, their decoding with the 16 KiB scratch
// and the 786432 pixel writes, as ShowFullScreenLogo does them after a default boot. Each call takes
// its two pool buffers anew (pool is never freed in this phase), so the board is given room for
// the iterations.
#include <benchmark/benchmark.h>

#include <memory>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/Logo.h"
#include "board/VirtualBoard.h"

namespace {

void BM_ShowFullScreenLogo(benchmark::State& state) {
  board::BoardSettings settings;
  settings.set("pei.pool_space", "16777216");
  auto b = std::make_unique<board::VirtualBoard>(settings);
  b->boot();
  b->trace().setRecording(false);  // the counters still count
  uint64_t writes = b->trace().count(board::TraceOp::MemWrite);
  uint64_t reads = b->trace().count(board::TraceOp::MemRead);
  uint64_t startNs = b->clock().nanoseconds();
  for (auto _ : state) {
    b->makeCurrent();
    ShowFullScreenLogo(b->pei().services(), LogoFingerprintMismatch(b->pei().services()));
  }
  double calls = static_cast<double>(state.iterations());
  state.counters["pixel_writes"] =
      static_cast<double>(b->trace().count(board::TraceOp::MemWrite) - writes) / calls;
  state.counters["flash_reads"] =
      static_cast<double>(b->trace().count(board::TraceOp::MemRead) - reads) / calls;
  state.counters["board_ms"] = static_cast<double>(b->clock().nanoseconds() - startNs) / 1e6 / calls;
}
BENCHMARK(BM_ShowFullScreenLogo)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
