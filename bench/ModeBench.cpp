// The two bulk steps of mode setting on the virtual board: zeroing the 1024x768x32 frame buffer
// and loading the 256-entry palette. Host time per call, and the device accesses each issues
// (which is what the simulated boot time is made of).
#include <benchmark/benchmark.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/mode/ModeProgramming.h"
#include "board/VirtualBoard.h"

namespace {

// The frame buffer where the bring-up places it; nothing else of the context is used here.
VideoDeviceContext BenchContext() {
  VideoDeviceContext context{};
  context.FrameBufferBase = 0x91000000;
  return context;
}

void ReportAccesses(benchmark::State& state, board::VirtualBoard& board, uint64_t startNs) {
  auto perCall = [&](board::TraceOp op) {
    return static_cast<double>(board.trace().count(op)) / static_cast<double>(state.iterations());
  };
  state.counters["mem_writes"] = perCall(board::TraceOp::MemWrite);
  state.counters["io_writes"] = perCall(board::TraceOp::IoWrite);
  state.counters["io_reads"] = perCall(board::TraceOp::IoRead);
  state.counters["board_us"] = static_cast<double>(board.clock().nanoseconds() - startNs) / 1000.0 /
                               static_cast<double>(state.iterations());
}

void BM_ClearFrameBuffer1024x768x32(benchmark::State& state) {
  board::VirtualBoard board;
  board.makeCurrent();
  board.trace().setRecording(false);
  VideoDeviceContext context = BenchContext();
  ModeDescriptor mode{};
  FindMode("1024x768x32", &mode);
  uint64_t startNs = board.clock().nanoseconds();
  for (auto _ : state) {
    ClearFrameBuffer(&context, &mode);
  }
  ReportAccesses(state, board, startNs);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 768 * 4);
}
BENCHMARK(BM_ClearFrameBuffer1024x768x32)->Unit(benchmark::kMillisecond);

void BM_LoadPalette256(benchmark::State& state) {
  board::VirtualBoard board;
  board.makeCurrent();
  board.trace().setRecording(false);
  ModeDescriptor mode{};
  FindMode("640x480x8", &mode);
  uint64_t startNs = board.clock().nanoseconds();
  for (auto _ : state) {
    LoadPalette(&mode);
  }
  ReportAccesses(state, board, startNs);
}
BENCHMARK(BM_LoadPalette256)->Unit(benchmark::kMicrosecond);

}  // namespace
