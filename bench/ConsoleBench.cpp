// The console's character paths on a booted virtual board: PutChar alone and PutString over a
// full row, under the three kinds of placement selector (none, one that follows the device, one
// that names a fixed base and so closes and re-places the windows before every character).
// Host time per character, and the device accesses per character, which make up the simulated
// time a real board would spend.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/TextConsolePpi.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"
#include "board/VirtualBoard.h"

namespace {

const char* const Selectors[] = {"0", "0x80000000", "0x40000000"};

struct BenchBoard {
  explicit BenchBoard(int64_t selector) {
    board::BoardSettings settings;
    settings.set("pcd." + std::to_string(PCD_PLACEMENT_SELECTOR), Selectors[selector]);
    board = std::make_unique<board::VirtualBoard>(settings);
    board->boot();
    board->makeCurrent();
    board->trace().setRecording(false);
    const EFI_PEI_SERVICES** services = board->pei().services();
    void* ppi = nullptr;
    (*services)->LocatePpi(services, &TextConsolePpiGuid, 0, nullptr, &ppi);
    console = static_cast<const TextConsolePpi*>(ppi);
  }
  uint64_t count(board::TraceOp op) const { return board->trace().count(op); }

  std::unique_ptr<board::VirtualBoard> board;
  const TextConsolePpi* console = nullptr;
};

// Device accesses per character between two snapshots of the board's counters.
class AccessCounter {
 public:
  explicit AccessCounter(BenchBoard& b) : b_(b), startNs_(b.board->clock().nanoseconds()) {
    for (unsigned op = 0; op < Ops; op++) start_[op] = b.count(static_cast<board::TraceOp>(op));
  }
  void report(benchmark::State& state, double characters) {
    const char* names[Ops] = {"io_reads", "io_writes", "mem_reads", "mem_writes"};
    double total = 0;
    for (unsigned op = 0; op < Ops; op++) {
      double n = static_cast<double>(b_.count(static_cast<board::TraceOp>(op)) - start_[op]);
      state.counters[names[op]] = n / characters;
      total += n;
    }
    state.counters["accesses"] = total / characters;
    state.counters["board_us"] =
        static_cast<double>(b_.board->clock().nanoseconds() - startNs_) / 1000.0 / characters;
    state.SetItemsProcessed(static_cast<int64_t>(characters));
    state.SetLabel(std::string("selector ") + Selectors[state.range(0)]);
  }

 private:
  static constexpr unsigned Ops = 4;  // io_read, io_write, mem_read, mem_write
  BenchBoard& b_;
  uint64_t startNs_;
  uint64_t start_[Ops];
};

void BM_PutChar(benchmark::State& state) {
  BenchBoard b(state.range(0));
  if (!b.console) {
    state.SkipWithError("console not installed");
    return;
  }
  AccessCounter counter(b);
  UINT8 column = 0;
  for (auto _ : state) {
    b.console->PutChar(column, 10, 0xF0, 'A');
    column = static_cast<UINT8>((column + 1) & 0x7F);
  }
  counter.report(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PutChar)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_PutStringFullRow(benchmark::State& state) {
  BenchBoard b(state.range(0));
  if (!b.console) {
    state.SkipWithError("console not installed");
    return;
  }
  std::string row(128, 'W');
  AccessCounter counter(b);
  uint64_t drawn = 0;
  for (auto _ : state) {
    drawn += b.console->PutString(0, 20, 0x0F, reinterpret_cast<const UINT8*>(row.c_str()));
  }
  counter.report(state, static_cast<double>(drawn));
}
BENCHMARK(BM_PutStringFullRow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
