#pragma once
// Every access the module makes through its platform layer, in program order.
//
// The trace always counts (per op and in all, which numbers the rows). What it does with each
// entry beyond that is chosen by whoever runs the board:
//  - keep it in memory (`setRecording`, on for a board unless turned off): tests read the
//    entries back through entries(), since() and size();
//  - stream it to a file as the boot runs (`streamTo`): qelboard turns keeping off and streams,
//    so that its memory does not grow with the length of the boot;
//  - show it to an observer that keeps its own count (`setObserver`), for one action at a time.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/core/TraceEntry.h"
#include "board/core/TraceStream.h"

namespace board {


class TraceObserver {
 public:
  virtual ~TraceObserver() = default;
  virtual void observe(const TraceEntry& entry) = 0;
};

class Trace {
 public:
  Trace();
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void record(TraceOp op, unsigned widthBits, uint32_t address, uint64_t value) {
    counts_[static_cast<size_t>(op)]++;
    uint64_t seq = total_++;
    if (!listening_) return;
    TraceEntry entry{value, address, op, static_cast<uint8_t>(widthBits)};
    // qelboard's case, every access of a traced boot: straight into the stream.
    if (streamOnly_) {
      stream_->append(seq, entry);
      return;
    }
    deliver(seq, entry);
  }
  uint64_t count(TraceOp op) const { return counts_[static_cast<size_t>(op)]; }
  // Entries recorded so far, kept or not.
  uint64_t total() const { return total_; }

  // Kept entries. With keeping off they stay as they were when it was turned off.
  const std::vector<TraceEntry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  // Entries from index `from` on, for tests that look at what one call did.
  std::vector<TraceEntry> since(size_t from) const;
  void setRecording(bool on);
  bool recording() const { return recording_; }
  // The kept entries as CSV (a name ending in .gz: gzip-compressed).
  bool writeCsv(const std::string& path, std::string* error) const;

  // From now on every entry also goes to `stream` (null: no longer streamed). finishStream
  // writes the rest and closes the file; false with `error` when any of it was not written.
  void streamTo(std::unique_ptr<TraceStream> stream);
  bool finishStream(std::string* error);
  // An observer sees each entry from now on until it is replaced or cleared (null).
  void setObserver(TraceObserver* observer);

 private:
  void deliver(uint64_t seq, const TraceEntry& entry);
  void updateListening();

  std::vector<TraceEntry> entries_;
  std::array<uint64_t, static_cast<size_t>(TraceOp::Count)> counts_{};
  uint64_t total_ = 0;
  bool recording_ = true;
  bool listening_ = true;
  bool streamOnly_ = false;
  std::unique_ptr<TraceStream> stream_;
  TraceObserver* observer_ = nullptr;
};

}  // namespace board
