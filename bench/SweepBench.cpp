// qelboard sweep as a user runs it: cold revision-0x20 boots with the full calibration (seeded
// eyes, DDR2 and DDR3, every timing selector), boots per second against the number of workers, and
// the peak memory of the sweep process and of its largest worker (which the sweep prints). The
// campaign grows with the workers (BootsPerWorker each), so that every run keeps its workers busy
// for about as long. BM_SweepTenThousandClass20 is the 10,000-boot campaign in campaigns/.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int BootsPerWorker = 40;

struct SweepRun {
  double seconds = 0;
  double cpuSeconds = 0;  // of the sweep and its workers together
  double parentMiB = 0, workerMiB = 0;
  bool ok = false;
};

SweepRun RunSweep(const std::string& campaign, unsigned jobs) {
  std::string output = (std::filesystem::temp_directory_path() / ("qel-sweep-bench-" + std::to_string(getpid()) + ".jsonl")).string();
  std::string command = std::string(QEL_QELBOARD_PATH) + " sweep " + campaign + " --jobs " + std::to_string(jobs) +
                        " --output " + output + " 2>/dev/null";
  auto cpu = [] {
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
           static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
  };
  double cpuBefore = cpu();
  auto start = std::chrono::steady_clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  SweepRun run;
  if (!pipe) return run;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::sscanf(line, "peak memory: %lf MiB this process, %lf MiB the largest worker", &run.parentMiB, &run.workerMiB);
  }
  run.ok = pclose(pipe) == 0;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = cpu() - cpuBefore;
  std::filesystem::remove(output);
  return run;
}

std::string Class20Campaign(int boots) {
  std::string path = (std::filesystem::temp_directory_path() / ("qel-sweep-bench-" + std::to_string(getpid()) + ".json")).string();
  // Eight memory types and timing selectors per seed.
  std::ofstream(path) << "{\"name\": \"bench\", \"fixed\": {\"chip.revision\": \"0x30\", \"chip.memory_running\": \"0\"},"
                         " \"axes\": {\"memory_type\": [\"ddr2\", \"ddr3\"], \"timing_selector\": {\"from\": 0, \"to\": 3}},"
                         " \"eyes\": [{\"family\": \"seeded\", \"seeds\": {\"from\": 1, \"to\": "
                      << (boots + 7) / 8 << "}}]}";
  return path;
}

void Report(benchmark::State& state, const SweepRun& run, double boots) {
  if (!run.ok) state.SkipWithError("the sweep failed");
  state.SetIterationTime(run.seconds);
  state.counters["boots"] = boots;
  state.counters["boots_per_s"] = boots / run.seconds;
  // CPU per boot that stays put as workers are added says the workers do not get in each other's
  // way; what is lost then is cores the machine did not give.
  state.counters["cpu_ms_per_boot"] = run.cpuSeconds * 1e3 / boots;
  state.counters["parent_MiB"] = run.parentMiB;
  state.counters["worker_MiB"] = run.workerMiB;
}

void BM_SweepClass20(benchmark::State& state) {
  unsigned jobs = static_cast<unsigned>(state.range(0));
  int boots = (BootsPerWorker * static_cast<int>(jobs) + 7) / 8 * 8;
  std::string campaign = Class20Campaign(boots);
  for (auto _ : state) Report(state, RunSweep(campaign, jobs), boots);
  std::filesystem::remove(campaign);
}

void BM_SweepTenThousandClass20(benchmark::State& state) {
  for (auto _ : state) {
    Report(state, RunSweep(std::string(QEL_SOURCE_DIR) + "/campaigns/class20-10k.json", static_cast<unsigned>(state.range(0))),
           10000);
  }
}

BENCHMARK(BM_SweepClass20)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(12)->Arg(15)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_SweepTenThousandClass20)->Arg(15)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
