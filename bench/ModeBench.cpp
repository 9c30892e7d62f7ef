// The two bulk steps of mode setting on the booted virtual board, where the bridges are open and
// every access reaches the modelled chip: zeroing the 1024x768x32 frame buffer and loading the
// 256-entry palette. Host time per call, and the device accesses each issues with the board
// time they cost (which is what the simulated boot time is made of).
#include <benchmark/benchmark.h>

#include <array>

#include "QelEarlyVideo/QelEarlyVideoPeim/mode/ModeProgramming.h"
#include "board/VirtualBoard.h"

namespace {

using board::TraceOp;

// A booted board with the trace's recording off: its counts still run.
struct BootedBoard {
  BootedBoard() {
    board.makeCurrent();
    board.trace().setRecording(false);
    board.boot();
    board.makeCurrent();
  }
  board::VirtualBoard board;
};

class AccessCounter {
 public:
  explicit AccessCounter(board::VirtualBoard& board) : board_(board) {
    for (size_t op = 0; op < start_.size(); op++) start_[op] = board.trace().count(Ops[op]);
    startNs_ = board.clock().nanoseconds();
  }
  void Report(benchmark::State& state) const {
    double calls = static_cast<double>(state.iterations());
    const char* names[] = {"mem_writes", "io_writes", "io_reads"};
    for (size_t op = 0; op < start_.size(); op++) {
      state.counters[names[op]] = static_cast<double>(board_.trace().count(Ops[op]) - start_[op]) / calls;
    }
    state.counters["board_us"] =
        static_cast<double>(board_.clock().nanoseconds() - startNs_) / 1000.0 / calls;
  }

 private:
  static constexpr TraceOp Ops[] = {TraceOp::MemWrite, TraceOp::IoWrite, TraceOp::IoRead};
  board::VirtualBoard& board_;
  std::array<uint64_t, 3> start_{};
  uint64_t startNs_ = 0;
};

// The frame buffer where the bring-up places it; nothing else of the context is used here.
VideoDeviceContext BenchContext() {
  VideoDeviceContext context{};
  context.FrameBufferBase = 0x91000000;
  return context;
}

void BM_ClearFrameBuffer1024x768x32(benchmark::State& state) {
  BootedBoard booted;
  VideoDeviceContext context = BenchContext();
  ModeDescriptor mode{};
  FindMode("1024x768x32", &mode);
  AccessCounter counter(booted.board);
  for (auto _ : state) {
    ClearFrameBuffer(&context, &mode);
  }
  counter.Report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 768 * 4);
}
BENCHMARK(BM_ClearFrameBuffer1024x768x32)->Unit(benchmark::kMillisecond);

void BM_LoadPalette256(benchmark::State& state) {
  BootedBoard booted;
  ModeDescriptor mode{};
  FindMode("640x480x8", &mode);
  AccessCounter counter(booted.board);
  for (auto _ : state) {
    LoadPalette(&mode);
  }
  counter.Report(state);
}
BENCHMARK(BM_LoadPalette256)->Unit(benchmark::kMicrosecond);

}  // namespace
