/*
 * Hands each recorded entry to the kept list, the file stream and the observer, whichever of them
 * are set. The header's record() counts first and then consults two cached flags, reaching
 * deliver() unless nothing listens or a stream is the sole taker. Each change of a taker is
 * followed by recomputing those flags.
 */
#include "board/core/Trace.h"


namespace board {

const char* TraceOpName(TraceOp op) {
  switch (op) {
    case TraceOp::IoRead: return "io_read";
    case TraceOp::IoWrite: return "io_write";
    case TraceOp::MemRead: return "mem_read";
    case TraceOp::MemWrite: return "mem_write";
    case TraceOp::Mm7Read: return "mm7_read";
    case TraceOp::Mm7Write: return "mm7_write";
    case TraceOp::IrqOff: return "irq_off";
    case TraceOp::IrqRestore: return "irq_restore";
    case TraceOp::Pause: return "pause";
    case TraceOp::Count: break;
  }
  return "unknown";
}

Trace::Trace() = default;
Trace::~Trace() = default;

void Trace::deliver(uint64_t seq, const TraceEntry& entry) {
  if (recording_) entries_.push_back(entry);
  if (stream_) stream_->append(seq, entry);
  if (observer_) observer_->observe(entry);
}

// With no taker, record() still counts but builds no entry. A stale flag would lose entries or
// send record() to a null stream.
void Trace::updateListening() {
  listening_ = recording_ || stream_ || observer_;
  streamOnly_ = stream_ && !recording_ && !observer_;
}

void Trace::setRecording(bool on) {
  recording_ = on;
  updateListening();
}

void Trace::streamTo(std::unique_ptr<TraceStream> stream) {
  stream_ = std::move(stream);
  updateListening();
}

bool Trace::finishStream(std::string* error) {
  if (!stream_) return true;
  bool written = stream_->finish(error, total_);
  stream_.reset();
  updateListening();
  return written;
}

void Trace::setObserver(TraceObserver* observer) {
  observer_ = observer;
  updateListening();
}

std::vector<TraceEntry> Trace::since(size_t from) const {
  if (from >= entries_.size()) return {};
  return std::vector<TraceEntry>(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end());
}

bool Trace::writeCsv(const std::string& path, std::string* error) const {
  std::unique_ptr<TraceStream> stream = TraceStream::open(path, error);
  if (!stream) return false;
  // Rows are numbered by their place in the kept list, so after a spell with keeping off they
  // differ from the numbers given at recording.
  uint64_t seq = 0;
  for (const TraceEntry& e : entries_) stream->append(seq++, e);
  return stream->finish(error);
}

}  // namespace board
