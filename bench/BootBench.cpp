// Whole boots, side by side in one run:
//  - BM_BootAgainstEntryPoint: `qelboard boot` with no outputs, in this process, against the
//    module's entry point alone on a board built beforehand (ratio = boot / entry point);
//  - BM_TraceCost: the same boot with --trace FILE.csv and --trace FILE.csv.gz (ratios against
//    the boot without and against the plain trace), and --trace FILE.csv again over the file the
//    run before left, as a user running the same command twice does;
//  - BM_ProcessPeak: qelboard as its own process, started as a user starts it, with its wall time
//    and its peak memory (the kernel's maximum resident set) for the default boot, 50 --clear
//    actions, a cold chip, and the longest boot there is: a cold chip whose memory test engine
//    never finishes (about 81 million accesses), each also with the trace written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/VirtualBoard.h"
#include "tools/qelboard/Commands.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double RunQelboard(std::vector<std::string> args) {
  args.insert(args.begin(), "qelboard");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  auto start = std::chrono::steady_clock::now();
  int status = qelboard::Main(static_cast<int>(argv.size()), argv.data());
  double seconds = Seconds(start);
  if (status != 0) std::fprintf(stderr, "qelboard exited with %d\n", status);
  return seconds;
}

std::string Scratch(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("qel-bench-") + std::to_string(getpid()) + "-" + name)).string();
}

void BM_BootAgainstEntryPoint(benchmark::State& state) {
  double boot = 0, entry = 0;
  for (auto _ : state) {
    boot += RunQelboard({"boot"});
    auto b = std::make_unique<board::VirtualBoard>();
    b->trace().setRecording(false);
    auto start = std::chrono::steady_clock::now();
    b->runEntryPoint();
    entry += Seconds(start);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["boot_ms"] = boot / n * 1e3;
  state.counters["entry_ms"] = entry / n * 1e3;
  state.counters["ratio"] = boot / entry;
}
BENCHMARK(BM_BootAgainstEntryPoint)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_TraceCost(benchmark::State& state) {
  std::string csv = Scratch("trace.csv"), gz = Scratch("trace.csv.gz");
  double plain = 0, traced = 0, compressed = 0, rewritten = 0;
  for (auto _ : state) {
    plain += RunQelboard({"boot"});
    std::filesystem::remove(csv);
    traced += RunQelboard({"boot", "--trace", csv});
    rewritten += RunQelboard({"boot", "--trace", csv});
    std::filesystem::remove(gz);
    compressed += RunQelboard({"boot", "--trace", gz});
  }
  double n = static_cast<double>(state.iterations());
  state.counters["boot_ms"] = plain / n * 1e3;
  state.counters["trace_ms"] = traced / n * 1e3;
  state.counters["gz_ms"] = compressed / n * 1e3;
  state.counters["trace_over_boot"] = traced / plain;
  state.counters["gz_over_trace"] = compressed / traced;
  state.counters["rewrite_ms"] = rewritten / n * 1e3;
  state.counters["rewrite_over_boot"] = rewritten / plain;
  std::filesystem::remove(csv);
  std::filesystem::remove(gz);
}
BENCHMARK(BM_TraceCost)->Unit(benchmark::kMillisecond)->Iterations(15);

struct ProcessRun {
  double seconds;
  double peakMiB;
};

// A child's peak resident set includes what it held before exec, and a child of this process
// would start as large as the benchmark is by then. So a small starter process is forked before
// anything else runs; it starts qelboard for the benchmarks and reports its wall time and peak.
class ProcessStarter {
 public:
  ProcessStarter() {
    int toStarter[2], fromStarter[2];
    if (pipe(toStarter) != 0 || pipe(fromStarter) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toStarter[1]);
      close(fromStarter[0]);
      Serve(toStarter[0], fromStarter[1]);
      _exit(0);
    }
    close(toStarter[0]);
    close(fromStarter[1]);
    request_ = toStarter[1];
    reply_ = fromStarter[0];
  }
  ~ProcessStarter() {
    if (request_ >= 0) close(request_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // Arguments one per line, an empty line ends them.
  ProcessRun run(const std::vector<std::string>& args) {
    std::string message;
    for (const std::string& a : args) message += a + "\n";
    message += "\n";
    ProcessRun result{0, 0};
    if (write(request_, message.data(), message.size()) != static_cast<ssize_t>(message.size()) ||
        read(reply_, &result, sizeof result) != sizeof result) {
      std::fprintf(stderr, "process starter failed\n");
    }
    return result;
  }

 private:
  static void Serve(int requests, int replies) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      size_t end;
      while ((end = pending.find("\n\n")) == std::string::npos && pending != "\n") {
        ssize_t n = read(requests, buffer, sizeof buffer);
        if (n <= 0) return;
        pending.append(buffer, static_cast<size_t>(n));
      }
      std::string block = pending == "\n" ? "" : pending.substr(0, end + 1);
      pending.erase(0, pending == "\n" ? 1 : end + 2);
      std::vector<std::string> args{QEL_QELBOARD_PATH};
      for (size_t at = 0, next; (next = block.find('\n', at)) != std::string::npos; at = next + 1) {
        args.push_back(block.substr(at, next - at));
      }
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      auto start = std::chrono::steady_clock::now();
      pid_t child = fork();
      if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv.data());
        _exit(127);
      }
      int status = 0;
      rusage usage{};
      wait4(child, &status, 0, &usage);
      ProcessRun result{Seconds(start), static_cast<double>(usage.ru_maxrss) / 1024.0};
      if (write(replies, &result, sizeof result) != sizeof result) return;
    }
  }

  pid_t pid_ = -1;
  int request_ = -1, reply_ = -1;
};

ProcessStarter starter;

ProcessRun RunProcess(const std::vector<std::string>& args) { return starter.run(args); }

void ProcessPeak(benchmark::State& state, std::vector<std::string> args) {
  double seconds = 0, peak = 0;
  for (auto _ : state) {
    ProcessRun run = RunProcess(args);
    seconds += run.seconds;
    peak = std::max(peak, run.peakMiB);
  }
  state.counters["wall_ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
  state.counters["peak_MiB"] = peak;
}

void BM_ProcessPeak_DefaultBoot(benchmark::State& state) { ProcessPeak(state, {"boot"}); }
void BM_ProcessPeak_DefaultBootTraced(benchmark::State& state) {
  std::string gz = Scratch("peak.csv.gz");
  ProcessPeak(state, {"boot", "--trace", gz});
  std::filesystem::remove(gz);
}
void BM_ProcessPeak_FiftyClears(benchmark::State& state) {
  std::vector<std::string> args{"boot"};
  for (int i = 0; i < 50; i++) args.push_back("--clear");
  ProcessPeak(state, args);
}
void BM_ProcessPeak_ColdChip(benchmark::State& state) {
  ProcessPeak(state, {"boot", "--set", "chip.memory_running=0"});
}
const std::vector<std::string> LongestBoot = {"boot", "--set", "chip.memory_running=0", "--set",
                                               "chip.strap=0x01000000", "--set", "chip.fault=engine-stuck"};
void BM_ProcessPeak_EngineStuck(benchmark::State& state) { ProcessPeak(state, LongestBoot); }
void BM_ProcessPeak_EngineStuckTraced(benchmark::State& state) {
  std::string gz = Scratch("stuck.csv.gz");
  std::vector<std::string> args = LongestBoot;
  args.insert(args.end(), {"--trace", gz});
  ProcessPeak(state, args);
  std::filesystem::remove(gz);
}
BENCHMARK(BM_ProcessPeak_DefaultBoot)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ProcessPeak_DefaultBootTraced)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessPeak_FiftyClears)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProcessPeak_ColdChip)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessPeak_EngineStuck)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ProcessPeak_EngineStuckTraced)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
