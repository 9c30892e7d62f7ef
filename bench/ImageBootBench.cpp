// The shipped image under the emulator against the host build, side by side in one run, as
// `qelboard boot` runs them (no outputs):
//  - BM_ImageBootDefault: the default boot (goal: at most 3 s of host time and 25x the host build);
//  - BM_ImageBootColdClass20: a cold revision-0x30 chip with DDR3 and the full calibration (goal:
//    at most 10 s).
// Counters: image_ms, native_ms, ratio, and the instructions the image executed.
// The image is build-firmware/QelEarlyVideoPeim.efi (scripts/firmware-build), or QEL_IMAGE.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/qelboard/Commands.h"

namespace {

std::string Image() {
  if (const char* path = std::getenv("QEL_IMAGE")) return path;
  return std::string(QEL_SOURCE_DIR) + "/build-firmware/QelEarlyVideoPeim.efi";
}

double Run(std::vector<std::string> args) {
  args.insert(args.begin(), "qelboard");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  auto start = std::chrono::steady_clock::now();
  int status = qelboard::Main(static_cast<int>(argv.size()), argv.data());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) std::fprintf(stderr, "qelboard exited with %d\n", status);
  return seconds;
}

void SideBySide(benchmark::State& state, std::vector<std::string> settings) {
  if (!std::filesystem::exists(Image())) {
    state.SkipWithError(("no " + Image() + ": run scripts/firmware-build").c_str());
    return;
  }
  std::vector<std::string> boot = {"boot"};
  for (const std::string& s : settings) boot.insert(boot.end(), {"--set", s});
  std::vector<std::string> image = boot;
  std::string report = (std::filesystem::temp_directory_path() / "qel-bench-image.json").string();
  image.insert(image.end(), {"--image", Image(), "--report", report});
  double native = 0, emulated = 0;
  for (auto _ : state) {
    native += Run(boot);
    emulated += Run(image);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["native_ms"] = native / n * 1e3;
  state.counters["image_ms"] = emulated / n * 1e3;
  state.counters["ratio"] = emulated / native;
  nlohmann::json r = nlohmann::json::parse(std::ifstream(report));
  state.counters["instructions"] = r["image"]["instructions"]["total"].get<double>();
  std::filesystem::remove(report);
}

void BM_ImageBootDefault(benchmark::State& state) { SideBySide(state, {}); }
void BM_ImageBootColdClass20(benchmark::State& state) {
  SideBySide(state, {"chip.revision=0x30", "chip.memory_running=0", "chip.strap=0x02000000"});
}
BENCHMARK(BM_ImageBootDefault)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ImageBootColdClass20)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
