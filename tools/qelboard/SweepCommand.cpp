// The board provider reaches one current board per process, and the module's records sit in a
// 32-bit arena at one address, so boards cannot boot side by side on threads. A sweep forks
// worker processes instead: each boots the points it is handed one after another, each on a new
// board, and sends their lines back; the parent hands out points as workers finish them, puts the
// lines back in point order and writes them. A worker that dies takes only the point it was
// booting with it (that point's line says so) and is replaced.
#include "tools/qelboard/SweepCommand.h"

#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <queue>

#include "board/BoardSettings.h"
#include "tools/qelboard/ExitStatus.h"
#include "tools/qelboard/SweepCampaign.h"
#include "tools/qelboard/SweepLine.h"
#include "tools/qelboard/SweepSummary.h"

namespace qelboard {
namespace {

// Points handed to a worker ahead of the one it boots, so that it never waits for the parent.
constexpr size_t AheadPerWorker = 2;
// Lines held back for order at most: past this the parent hands out no point further on until
// the earliest missing line has come, which keeps memory flat whatever the campaign.
constexpr uint64_t ReorderWindow = 4096;

struct Frame {
  uint64_t position;
  uint32_t length;
};

// All `size` bytes through read or write, whatever the pipe hands over at a time; false at the
// end of the pipe or an error.
template <typename Io, typename Byte>
bool Whole(Io io, int fd, Byte* p, size_t size) {
  while (size > 0) {
    ssize_t n = io(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
bool WriteAll(int fd, const void* data, size_t size) { return Whole(write, fd, static_cast<const char*>(data), size); }
bool ReadAll(int fd, void* data, size_t size) { return Whole(read, fd, static_cast<char*>(data), size); }

std::string LineText(const nlohmann::json& line) {
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string PointLine(const Campaign& campaign, uint64_t index, WarmPictures& warm) {
  SweepPoint p = campaign.point(index);
  nlohmann::json line = BootLine(p.settings, warm);
  line["point"] = p.index;
  line["axes"] = p.labels;
  return LineText(line);
}

[[noreturn]] void WorkerLoop(const Campaign& campaign, const Shard& shard, int tasks, int results) {
  signal(SIGPIPE, SIG_IGN);
  WarmPictures warm;
  uint64_t j;
  while (ReadAll(tasks, &j, sizeof j)) {
    std::string text = PointLine(campaign, campaign.indexAt(shard.position(j)), warm);
    Frame f{j, static_cast<uint32_t>(text.size())};
    if (!WriteAll(results, &f, sizeof f) || !WriteAll(results, text.data(), text.size())) _exit(1);
  }
  _exit(0);
}

struct Worker {
  pid_t pid = -1;
  int tasks = -1, results = -1;
  std::deque<uint64_t> outstanding;
  std::string buffer;
};

class Progress {
 public:
  explicit Progress(uint64_t total, bool shown) : total_(total), shown_(shown), start_(Clock::now()) {}
  void update(uint64_t done, uint64_t failed, bool last = false) {
    if (!shown_) return;
    auto now = Clock::now();
    if (!last && now - shown_at_ < std::chrono::milliseconds(100)) return;
    shown_at_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
    constexpr int Bar = 30;
    int filled = total_ ? static_cast<int>(Bar * done / total_) : Bar;
    char text[160];
    std::snprintf(text, sizeof text, "\r[%-*s] %llu/%llu  %.1f/s  %d:%02d left  %llu not trained ", Bar,
                  std::string(static_cast<size_t>(filled), '#').c_str(), static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total_), rate, static_cast<int>(left) / 60, static_cast<int>(left) % 60,
                  static_cast<unsigned long long>(failed));
    std::fputs(text, stderr);
    if (last) std::fputs("\n", stderr);
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  uint64_t total_;
  bool shown_;
  Clock::time_point start_, shown_at_{};
};

class Pool {
 public:
  Pool(const Campaign& campaign, const Shard& shard, unsigned jobs) : campaign_(campaign), shard_(shard) {
    workers_.resize(jobs);
    for (size_t w = 0; w < workers_.size(); w++) start(w);
  }
  ~Pool() { stopAll(); }
  void stopAll() {
    for (Worker& w : workers_) stop(w);
  }

  size_t size() const { return workers_.size(); }
  Worker& worker(size_t w) { return workers_[w]; }

  bool send(size_t w, uint64_t j) {
    Worker& worker = workers_[w];
    if (!WriteAll(worker.tasks, &j, sizeof j)) return false;
    worker.outstanding.push_back(j);
    return true;
  }

  // A worker that has gone: its first outstanding point is the one it died on; the others come
  // back to be handed out again. A new worker takes its place.
  std::optional<uint64_t> replace(size_t w, std::vector<uint64_t>& requeue, std::string* why) {
    Worker& worker = workers_[w];
    std::optional<uint64_t> lost;
    if (!worker.outstanding.empty()) {
      lost = worker.outstanding.front();
      requeue.insert(requeue.end(), worker.outstanding.begin() + 1, worker.outstanding.end());
    }
    close(worker.tasks);
    close(worker.results);
    int status = reap(worker.pid);
    *why = WIFSIGNALED(status) ? "the worker died of signal " + std::to_string(WTERMSIG(status))
                               : "the worker ended with status " + std::to_string(WEXITSTATUS(status));
    worker = Worker{};
    start(w);
    return lost;
  }

 private:
  void start(size_t w) {
    int tasks[2], results[2];
    if (pipe(tasks) != 0 || pipe(results) != 0) throw std::runtime_error("cannot make a pipe to a worker");
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start a worker");
    if (pid == 0) {
      // The other workers' pipes stay with them: a copy here would keep them from seeing the end.
      for (Worker& other : workers_) {
        if (other.pid > 0) {
          close(other.tasks);
          close(other.results);
        }
      }
      close(tasks[1]);
      close(results[0]);
      WorkerLoop(campaign_, shard_, tasks[0], results[1]);
    }
    close(tasks[0]);
    close(results[1]);
    workers_[w].pid = pid;
    workers_[w].tasks = tasks[1];
    workers_[w].results = results[0];
  }
  void stop(Worker& w) {
    if (w.pid <= 0) return;
    close(w.tasks);
    close(w.results);
    reap(w.pid);
    w.pid = -1;
  }
  int reap(pid_t pid) {
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    peakKiB_ = std::max<uint64_t>(peakKiB_, static_cast<uint64_t>(usage.ru_maxrss));
    return status;
  }

  const Campaign& campaign_;
  Shard shard_;
  std::vector<Worker> workers_;
  uint64_t peakKiB_ = 0;

 public:
  // The largest peak resident size of a worker that has ended.
  uint64_t workerPeakKiB() const { return peakKiB_; }
};

unsigned Cores() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace

int SweepCommand(const SweepOptions& options, std::ostream& out, std::ostream& err) {
  Campaign campaign;
  Shard shard;
  try {
    campaign = Campaign::FromFile(options.campaign);
  } catch (const CampaignError& e) {
    err << "qelboard: " << e.what() << "\n";
    return ExitUsage;
  }
  if (!options.shard.empty()) {
    std::optional<Shard> s = ParseShard(options.shard);
    if (!s) {
      err << "qelboard: --shard expects K/N with 1 <= K <= N, got '" << board::Excerpt(options.shard) << "'\n";
      return ExitUsage;
    }
    shard = *s;
  }
  std::ofstream file(options.output, std::ios::binary | std::ios::trunc);
  if (!file) {
    err << "qelboard: cannot write " << options.output << "\n";
    return ExitFailure;
  }
  uint64_t count = shard.count(campaign.size());
  unsigned jobs = options.jobs ? options.jobs : Cores();
  if (count < jobs) jobs = static_cast<unsigned>(std::max<uint64_t>(count, 1));

  SweepSummary summary;
  Progress progress(count, options.progress && isatty(STDERR_FILENO));
  std::map<uint64_t, std::string> pending;
  std::vector<uint64_t> requeue;
  uint64_t nextToSend = 0, nextToWrite = 0, received = 0, notTrained = 0;
  bool written = true;
  auto flush = [&] {
    for (auto it = pending.begin(); it != pending.end() && it->first == nextToWrite; it = pending.erase(it)) {
      file << it->second << "\n";
      summary.add(nlohmann::json::parse(it->second));
      nextToWrite++;
    }
  };
  uint64_t workerPeakKiB = 0;
  // A worker can die between handing back a line and taking the next point: writing to its pipe
  // must then fail (the point goes to another worker) rather than end the sweep by the signal.
  struct IgnoreBrokenPipes {
    void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
    ~IgnoreBrokenPipes() { signal(SIGPIPE, previous); }
  } ignoreBrokenPipes;
  try {
    Pool pool(campaign, shard, jobs);
    std::vector<pollfd> fds(pool.size());
    while (nextToWrite < count) {
      for (size_t w = 0; w < pool.size(); w++) {
        while (pool.worker(w).outstanding.size() < AheadPerWorker) {
          uint64_t j;
          if (!requeue.empty()) {
            j = requeue.back();
            requeue.pop_back();
          } else if (nextToSend < count && nextToSend < nextToWrite + ReorderWindow) {
            j = nextToSend++;
          } else {
            break;
          }
          if (!pool.send(w, j)) {
            requeue.push_back(j);
            break;
          }
        }
      }
      for (size_t w = 0; w < pool.size(); w++) fds[w] = {pool.worker(w).results, POLLIN, 0};
      if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
      for (size_t w = 0; w < pool.size(); w++) {
        if (!(fds[w].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Worker& worker = pool.worker(w);
        char chunk[65536];
        ssize_t n = read(worker.results, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          std::string why;
          std::optional<uint64_t> lost = pool.replace(w, requeue, &why);
          if (lost) {
            SweepPoint p = campaign.point(campaign.indexAt(shard.position(*lost)));
            nlohmann::json line = {{"point", p.index}, {"axes", p.labels}, {"settings", p.settings},
                                   {"trained", false}, {"error", why + " booting this point"},
                                   {"replay", ReplayCommand(p.settings)}};
            pending[*lost] = LineText(line);
            received++;
            notTrained++;
          }
          continue;
        }
        worker.buffer.append(chunk, static_cast<size_t>(n));
        while (worker.buffer.size() >= sizeof(Frame)) {
          Frame f;
          std::memcpy(&f, worker.buffer.data(), sizeof f);
          if (worker.buffer.size() < sizeof f + f.length) break;
          pending[f.position] = worker.buffer.substr(sizeof f, f.length);
          received++;
          if (pending[f.position].find("\"trained\":false") != std::string::npos) notTrained++;
          worker.buffer.erase(0, sizeof f + f.length);
          for (auto it = worker.outstanding.begin(); it != worker.outstanding.end(); ++it) {
            if (*it == f.position) {
              worker.outstanding.erase(it);
              break;
            }
          }
        }
      }
      flush();
      // Lines that came back, in order or not: a slow point holds back the writing, not the count.
      progress.update(received, notTrained);
    }
    pool.stopAll();
    workerPeakKiB = pool.workerPeakKiB();
  } catch (const std::exception& e) {
    err << "qelboard: " << e.what() << "\n";
    return ExitFailure;
  }
  progress.update(received, notTrained, true);
  file.flush();
  if (!file) {
    err << "qelboard: cannot write " << options.output << "\n";
    written = false;
  }
  out << "campaign: " << campaign.name() << ", " << count << " of " << campaign.size() << " points"
      << (options.shard.empty() ? "" : " (shard " + options.shard + ")") << ", " << jobs << " workers\n";
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  char memory[96];
  std::snprintf(memory, sizeof memory, "peak memory: %.1f MiB this process, %.1f MiB the largest worker\n",
                static_cast<double>(self.ru_maxrss) / 1024, static_cast<double>(workerPeakKiB) / 1024);
  out << memory;
  summary.print(out);
  if (!options.plot.empty()) {
    std::string error;
    if (!summary.plot(options.plot, &error)) {
      err << "qelboard: " << error << "\n";
      written = false;
    }
  }
  return written ? 0 : ExitFailure;
}

int SweepMergeCommand(const std::vector<std::string>& inputs, const std::string& output, const std::string& plot,
                      std::ostream& out, std::ostream& err) {
  struct Source {
    std::ifstream in;
    std::string name;
    std::string line;
    uint64_t point = 0;
    size_t number = 0;
  };
  std::vector<Source> sources(inputs.size());
  // Reads the source's next line; false at its end. Lines out of point order are refused.
  auto next = [&](Source& s) -> std::optional<bool> {
    std::string text;
    while (std::getline(s.in, text)) {
      s.number++;
      if (text.empty()) continue;
      nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
      if (j.is_discarded() || !j.is_object() || !j.contains("point") || !j["point"].is_number_unsigned()) {
        err << "qelboard: " << s.name << ":" << s.number << ": not a line of a sweep\n";
        return std::nullopt;
      }
      uint64_t point = j["point"].get<uint64_t>();
      if (!s.line.empty() && point <= s.point) {
        err << "qelboard: " << s.name << ":" << s.number << ": point " << point << " comes after point " << s.point
            << " (a sweep writes its lines in point order)\n";
        return std::nullopt;
      }
      s.point = point;
      s.line = text;
      return true;
    }
    s.line.clear();
    return false;
  };
  using Entry = std::pair<uint64_t, size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heads;
  for (size_t i = 0; i < inputs.size(); i++) {
    sources[i].name = inputs[i];
    sources[i].in.open(inputs[i], std::ios::binary);
    if (!sources[i].in) {
      err << "qelboard: cannot read " << inputs[i] << "\n";
      return ExitUsage;
    }
    std::optional<bool> got = next(sources[i]);
    if (!got) return ExitUsage;
    if (*got) heads.push({sources[i].point, i});
  }
  std::ofstream merged;
  if (!output.empty()) {
    merged.open(output, std::ios::binary | std::ios::trunc);
    if (!merged) {
      err << "qelboard: cannot write " << output << "\n";
      return ExitFailure;
    }
  }
  SweepSummary summary;
  std::optional<uint64_t> last;
  std::string lastLine;
  while (!heads.empty()) {
    auto [point, i] = heads.top();
    heads.pop();
    Source& s = sources[i];
    if (last && *last == point) {
      // The same point in two files (shards run twice, or a file given twice): one line if they agree.
      if (s.line != lastLine) {
        err << "qelboard: point " << point << " differs between the files (" << s.name << ":" << s.number << ")\n";
        return ExitUsage;
      }
    } else {
      if (merged.is_open()) merged << s.line << "\n";
      summary.add(nlohmann::json::parse(s.line));
      last = point;
      lastLine = s.line;
    }
    std::optional<bool> got = next(s);
    if (!got) return ExitUsage;
    if (*got) heads.push({s.point, i});
  }
  int status = 0;
  if (merged.is_open() && !merged.flush()) {
    err << "qelboard: cannot write " << output << "\n";
    status = ExitFailure;
  }
  summary.print(out);
  if (!plot.empty()) {
    std::string error;
    if (!summary.plot(plot, &error)) {
      err << "qelboard: " << error << "\n";
      status = ExitFailure;
    }
  }
  return status;
}

}  // namespace qelboard
