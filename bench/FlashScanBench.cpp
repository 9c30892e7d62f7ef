// The firmware file search on the virtual board. Flash reads per scanned 16-byte position of the
// volume scan, against a compare that reads all sixteen bytes of each position before comparing;
// and the 48 strip lookups of the logo, each rescanning the logo window and decoding its strip
// with the logo's 16 KiB scratch. Flash reads are what a real board pays for (200 ns each on the
// board clock), so reads per position is the figure that matters; host time is given beside it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FirmwareFileSearch.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LogoStripTable.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BaseLib.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformServices.h"
#include "board/VirtualBoard.h"

namespace {

constexpr EFI_GUID NoSuchFile = {0x6A1F0C55, 0x27B4, 0x4E0D, {0x93, 0x1A, 0x5C, 0x7E, 0x40, 0xB2, 0x8D, 0x16}};

std::unique_ptr<board::VirtualBoard> BenchBoard(const char* main) {
  board::BoardSettings settings;
  settings.set("flash.main", main);
  auto b = std::make_unique<board::VirtualBoard>(settings);
  b->makeCurrent();
  b->trace().setRecording(false);  // the counters still count
  return b;
}

// Reads a whole position, then compares: sixteen byte reads per position whatever the flash holds.
EFI_STATUS NaiveScan(uint32_t start, uint32_t end, const EFI_GUID& fileSystem) {
  for (uint32_t position = start; position < end; position += FLASH_SCAN_STEP) {
    EFI_GUID read;
    auto* bytes = reinterpret_cast<uint8_t*>(&read);
    for (unsigned i = 0; i < sizeof read; i++) bytes[i] = MemoryRead8(position + i);
    if (CompareGuid(&read, &fileSystem)) return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

void ReportReads(benchmark::State& state, board::VirtualBoard& b, uint64_t readsBefore, double positions) {
  double reads = static_cast<double>(b.trace().count(board::TraceOp::MemRead) - readsBefore);
  state.counters["reads_per_position"] = reads / static_cast<double>(state.iterations()) / positions;
  state.counters["positions"] = positions;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * positions));
}

// The whole main window with no volume in it: 618,240 positions.
void BM_MainWindowScan(benchmark::State& state) {
  auto b = BenchBoard("absent");
  uint64_t before = b->trace().count(board::TraceOp::MemRead);
  for (auto _ : state) {
    UINT16 checksum = 0;
    benchmark::DoNotOptimize(ReadDefaultLogoChecksum(&checksum));
  }
  ReportReads(state, *b, before, (MAIN_FIRMWARE_WINDOW_END - MAIN_FIRMWARE_WINDOW_START) / 16.0);
}
BENCHMARK(BM_MainWindowScan)->Unit(benchmark::kMillisecond);

void BM_MainWindowNaiveScan(benchmark::State& state) {
  auto b = BenchBoard("absent");
  uint64_t before = b->trace().count(board::TraceOp::MemRead);
  for (auto _ : state) {
    benchmark::DoNotOptimize(NaiveScan(MAIN_FIRMWARE_WINDOW_START, MAIN_FIRMWARE_WINDOW_END, FirmwareFileSystem3Guid));
  }
  ReportReads(state, *b, before, (MAIN_FIRMWARE_WINDOW_END - MAIN_FIRMWARE_WINDOW_START) / 16.0);
}
BENCHMARK(BM_MainWindowNaiveScan)->Unit(benchmark::kMillisecond);

// The logo window of the default board, for a name it does not hold: every position is scanned
// and the built-in logo volume's 49 files are walked on the way.
void BM_LogoWindowScan(benchmark::State& state) {
  auto b = BenchBoard("builtin");
  std::vector<uint8_t> scratch(LOGO_SCRATCH_SIZE), output(LOGO_STRIP_OUTPUT_SIZE);
  uint64_t before = b->trace().count(board::TraceOp::MemRead);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExtractStripFile(&NoSuchFile, scratch.data(), output.data()));
  }
  ReportReads(state, *b, before, (LOGO_DATA_WINDOW_END - LOGO_DATA_WINDOW_START) / 16.0);
}
BENCHMARK(BM_LogoWindowScan)->Unit(benchmark::kMicrosecond);

// The logo's 48 lookups on the default board, as the drawing makes them.
void BM_ExtractAllStrips(benchmark::State& state) {
  auto b = BenchBoard("builtin");
  std::vector<uint8_t> scratch(LOGO_SCRATCH_SIZE), output(LOGO_STRIP_OUTPUT_SIZE);
  uint64_t reads = b->trace().count(board::TraceOp::MemRead);
  uint64_t ns = b->clock().nanoseconds();
  for (auto _ : state) {
    for (const LogoStripEntry& strip : LogoStripTable) {
      if (ExtractStripFile(&strip.FileName, scratch.data(), output.data()) != EFI_SUCCESS) {
        state.SkipWithError("a built-in strip did not decode");
        return;
      }
    }
  }
  double iterations = static_cast<double>(state.iterations());
  state.counters["flash_reads"] = static_cast<double>(b->trace().count(board::TraceOp::MemRead) - reads) / iterations;
  state.counters["board_ms"] = static_cast<double>(b->clock().nanoseconds() - ns) / 1e6 / iterations;
  state.SetItemsProcessed(state.iterations() * LOGO_STRIP_COUNT);
}
BENCHMARK(BM_ExtractAllStrips)->Unit(benchmark::kMillisecond);

}  // namespace
