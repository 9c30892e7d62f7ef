// One board access against a plain store, side by side in one run: the same 32-bit stores over
// one frame (1024x768x32) into plain memory, then through the board's platform layer into the
// frame buffer of a booted board: untraced (counted only), traced as qelboard traces (streamed to
// a file by the trace's workers; the time is the board's wall time), the same with the rows made
// and thrown away (/dev/null: what the board and the trace's own code cost, without the file
// system's writes) and kept in memory as tests keep it. The `ratio` counter is board time over plain time, measured in the same iteration;
// `board_cpu_ns` is the CPU time of the board's own thread per store, which for the streamed
// trace leaves out the workers' formatting and the writer's file writes (and its waits for them).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformServices.h"
#include "board/VirtualBoard.h"
#include "board/core/TraceStream.h"

namespace {

constexpr uint32_t FramePixels = 1024 * 768;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A plain store loop the compiler keeps as it is: one 32-bit store per pixel.
double PlainStores(std::vector<uint32_t>& frame, uint32_t value) {
  auto start = std::chrono::steady_clock::now();
  volatile uint32_t* p = frame.data();
  for (uint32_t i = 0; i < FramePixels; i++) p[i] = value + i;
  return Seconds(start);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double BoardStores(uint32_t base, uint32_t value, double& cpu) {
  double cpuStart = ThreadCpuSeconds();
  auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < FramePixels; i++) MemoryWrite32(base + 4 * i, value + i);
  double wall = Seconds(start);
  cpu += ThreadCpuSeconds() - cpuStart;
  return wall;
}

enum class Tracing { None, Streamed, Discarded, Kept };

void FrameStores(benchmark::State& state, Tracing tracing) {
  bool traced = tracing == Tracing::Streamed || tracing == Tracing::Discarded;
  auto b = std::make_unique<board::VirtualBoard>();
  b->boot();
  b->trace().setRecording(tracing == Tracing::Kept);
  std::string path = tracing == Tracing::Discarded
                         ? std::string("/dev/null")
                         : std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qel-bench-trace.csv";
  if (traced) b->trace().streamTo(board::TraceStream::open(path, nullptr));
  uint32_t base = static_cast<uint32_t>(b->pcd().get(PCD_FRAME_BUFFER_BASE));
  std::vector<uint32_t> frame(FramePixels);
  double plain = 0, boardTime = 0, boardCpu = 0;
  uint32_t value = 0;
  for (auto _ : state) {
    b->makeCurrent();
    plain += PlainStores(frame, value);
    boardTime += BoardStores(base, value, boardCpu);
    value += 0x01010101;
  }
  if (traced) b->trace().finishStream(nullptr);
  if (tracing == Tracing::Streamed) std::remove(path.c_str());
  double stores = static_cast<double>(state.iterations()) * FramePixels;
  state.counters["plain_ns"] = plain / stores * 1e9;
  state.counters["board_ns"] = boardTime / stores * 1e9;
  state.counters["board_cpu_ns"] = boardCpu / stores * 1e9;
  state.counters["ratio"] = boardTime / plain;
  state.SetItemsProcessed(static_cast<int64_t>(stores));
}

void BM_FrameBufferStoreUntraced(benchmark::State& state) { FrameStores(state, Tracing::None); }
void BM_FrameBufferStoreTraced(benchmark::State& state) { FrameStores(state, Tracing::Streamed); }
void BM_FrameBufferStoreTracedDiscarded(benchmark::State& state) { FrameStores(state, Tracing::Discarded); }
void BM_FrameBufferStoreKeptInMemory(benchmark::State& state) { FrameStores(state, Tracing::Kept); }
BENCHMARK(BM_FrameBufferStoreUntraced)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FrameBufferStoreTraced)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FrameBufferStoreTracedDiscarded)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FrameBufferStoreKeptInMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
