#pragma once
// A trace streamed to its file while the board runs, so that nothing of it is held in memory
// beyond a few chunks in flight. Entries are gathered in chunks; each full chunk is turned into
// CSV text (and, for a file name ending in `.gz`, into one gzip member of its own) on a worker
// thread while the board goes on, and the results are written in order. A gzip file of several
// members is one gzip file to every reader (zlib, gzip, Python), and it holds the same CSV.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "board/core/Trace.h"

namespace board {

class TraceStream {
 public:
  static constexpr size_t ChunkEntries = 32768;

  // Opens the file (created or truncated); null with `error` set when it cannot be.
  static std::unique_ptr<TraceStream> open(const std::string& path, std::string* error);
  ~TraceStream();
  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;

  // `seq` is the entry's number in the whole trace; entries come in order.
  void append(uint64_t seq, const TraceEntry& entry) {
    if (chunk_.empty()) chunkSeq_ = seq;
    chunk_.push_back(entry);
    if (chunk_.size() == ChunkEntries) submit();
  }
  // Writes what is left and closes the file; false (with `error`) when any of it could not be
  // written: a trace cut short must not pass for a whole one.
  bool finish(std::string* error);
  bool compressed() const { return compressed_; }

 private:
  TraceStream(FILE* file, std::string path, bool compressed);
  void submit();
  void writeOldest();

  FILE* file_;
  std::string path_;
  bool compressed_;
  bool headerWritten_ = false;
  bool failed_ = false;
  size_t maxInFlight_;
  uint64_t chunkSeq_ = 0;
  std::vector<TraceEntry> chunk_;
  std::deque<std::future<std::string>> inFlight_;
};

}  // namespace board
