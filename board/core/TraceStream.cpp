#include "board/core/TraceStream.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "board/core/TraceCsv.h"
#include "board/core/ReplacingFile.h"

namespace board {
namespace {

// The whole buffer, however many calls the kernel takes; false on any error.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Room for the rows ahead is set aside in steps of this size: on ext4, writing into blocks the
// file already owns goes at about one and a half times the speed of writing where each page
// must first be given one, and that speed is what a traced board runs at. A step takes one call
// per dozen chunks and lies at most this far past the rows.
constexpr off_t ReserveStep = 16 << 20;

}  // namespace

// Left uninitialised: it is written before it is read.
char* TraceStream::Buffer::reserve(size_t bytes) {
  if (capacity < bytes) {
    data.reset(new char[bytes]);
    capacity = bytes;
  }
  return data.get();
}

// The rows go to a new file beside the path, which replaces the old trace only once the last row
// and the end row are in it (ReplacingFile): a boot that fails or is stopped leaves the last whole
// trace where it was. A FIFO or a device is written as it is.
std::unique_ptr<TraceStream> TraceStream::open(const std::string& path, std::string* error) {
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(path, error);
  if (!file) return nullptr;
  return std::unique_ptr<TraceStream>(new TraceStream(std::move(file), path, path.ends_with(".gz")));
}

// Chunks are encoded side by side by a few workers; a few more slots than workers let the
// board go on while the writer catches up, and the memory they hold stays a few tens of MiB
// (about 2 MiB a slot). Plain rows are made faster than the file takes them, so six workers
// are enough; compressing a chunk takes several times as long as making its rows, so a `.gz` trace
// gets up to ten.
TraceStream::TraceStream(std::unique_ptr<ReplacingFile> file, std::string path, bool compressed)
    : file_(std::move(file)), fd_(file_->fd()), path_(std::move(path)), compressed_(compressed) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  size_t workers = std::clamp<size_t>(cores > 2 ? cores - 2 : 1, 1, compressed ? 10 : 6);
  for (size_t i = 0; i < workers + 3; i++) slots_.push_back(std::make_unique<Slot>());
  slots_[0]->withHeader = true;
  current_ = slots_[0].get();
  for (size_t i = 0; i < workers; i++) workers_.emplace_back([this] { encodeChunks(); });
  writer_ = std::thread([this] { writeChunks(); });
}

TraceStream::~TraceStream() { finish(nullptr); }

// Rows at the largest size they can take, then (for .gz) one complete gzip member. Level 1: a
// trace is very repetitive text, and the fastest level already takes it to a sixth of its size.
void TraceStream::encode(Slot& slot, bool gzip) {
  char* out = slot.text.reserve(TraceCsvHeader.size() + slot.count * TraceCsvRowMax);
  char* start = out;
  if (slot.withHeader) {
    std::memcpy(out, TraceCsvHeader.data(), TraceCsvHeader.size());
    out += TraceCsvHeader.size();
  }
  TraceRowWriter rows(slot.firstSeq);
  const TraceEntry* entries = slot.entries.get();
  for (size_t i = 0, count = slot.count; i < count; i++) out = rows.write(out, entries[i]);
  slot.text.size = static_cast<size_t>(out - start);
  if (!gzip) return;

  GzipMember(slot.text.data.get(), slot.text.size, slot.packed);
}

void TraceStream::GzipMember(const char* text, size_t size, Buffer& packed) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib: deflateInit2 failed");
  }
  size_t room = deflateBound(&z, size);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(packed.reserve(room));
  z.avail_out = static_cast<uInt>(room);
  int status = deflate(&z, Z_FINISH);
  packed.size = z.total_out;
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");
}

// The chunk just filled is queued; the board then waits only if the next slot is still on its
// way to the file.
void TraceStream::submit() {
  StoreFence();  // the entries were stored past the caches; workers must see them all
  std::unique_lock lock(mutex_);
  slots_[filling_ % slots_.size()]->state = SlotState::Queued;
  filling_++;
  queued_.notify_one();
  current_ = slots_[filling_ % slots_.size()].get();
  freed_.wait(lock, [&] { return current_->state == SlotState::Filling && writeNext_ + slots_.size() > filling_; });
}

void TraceStream::encodeChunks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] {
      return finished_ || (encodeNext_ < filling_ && slots_[encodeNext_ % slots_.size()]->state == SlotState::Queued);
    });
    if (encodeNext_ >= filling_) return;  // finished, nothing queued
    Slot& slot = *slots_[encodeNext_++ % slots_.size()];
    slot.state = SlotState::Encoding;
    lock.unlock();
    bool failed = false;
    try {
      encode(slot, compressed_);
    } catch (const std::exception&) {
      failed = true;
    }
    lock.lock();
    slot.failed = failed;
    slot.state = SlotState::Encoded;
    encoded_.notify_one();
  }
}

void TraceStream::writeChunks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    encoded_.wait(lock, [&] {
      return (writeNext_ < filling_ && slots_[writeNext_ % slots_.size()]->state == SlotState::Encoded) ||
             (finished_ && writeNext_ >= filling_);
    });
    if (writeNext_ >= filling_) return;
    Slot& slot = *slots_[writeNext_ % slots_.size()];
    bool earlierFailed = failed_;  // nothing goes after a gap, so the file keeps a whole prefix
    lock.unlock();
    const Buffer& bytes = compressed_ ? slot.packed : slot.text;
    bool failed = earlierFailed || slot.failed;
    if (!failed) {
      reserveAhead(bytes.size);
      failed = !WriteAll(fd_, bytes.data.get(), bytes.size);
    }
    if (!failed) {
      written_ += bytes.size;
      rows_ += slot.count;
      if (slot.count != 0) nextSeq_ = slot.firstSeq + slot.count;
    }
    lock.lock();
    failed_ = failed_ || failed;
    slot.count = 0;
    slot.withHeader = false;
    slot.state = SlotState::Filling;
    writeNext_++;
    freed_.notify_one();
  }
}

// Space past the end is set aside without changing the file's length, so that a reader, or the
// file of a qelboard that was killed, never shows rows that were not written; what lies past
// the last row goes when the file is cut to its length at close. A file system that cannot set
// space aside (or a pipe, or a full disk) takes the writes as they come: this is for speed only,
// and a write that cannot be done fails on its own.
void TraceStream::reserveAhead(size_t bytes) {
  if (!reserving_ || written_ + bytes <= reserved_) return;
  off_t from = static_cast<off_t>(std::max(reserved_, written_));
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, ReserveStep) != 0) {
    reserving_ = false;
    return;
  }
  reserved_ = static_cast<uint64_t>(from + ReserveStep);
}

bool TraceStream::finish(std::string* error, std::optional<uint64_t> nextSeq) {
  {
    std::unique_lock lock(mutex_);
    if (fd_ < 0) return !failed_;
    Slot& last = *slots_[filling_ % slots_.size()];
    // The header goes out even when no entry does.
    if (last.count != 0 || filling_ == 0) {
      last.state = SlotState::Queued;
      filling_++;
    }
    StoreFence();
    finished_ = true;
    queued_.notify_all();
    encoded_.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
  writer_.join();
  // The end row goes only after every row, so a trace without it was cut short; a compressed
  // trace gets it as one more gzip member.
  if (!failed_) {
    char text[TraceCsvRowMax + 1];
    size_t length = static_cast<size_t>(FormatTraceEnd(text, nextSeq.value_or(nextSeq_), rows_) - text);
    try {
      Buffer packed;
      if (compressed_) GzipMember(text, length, packed);
      failed_ = compressed_ ? !WriteAll(fd_, packed.data.get(), packed.size) : !WriteAll(fd_, text, length);
      if (!failed_) written_ += compressed_ ? packed.size : length;
    } catch (const std::exception&) {
      failed_ = true;
    }
  }
  // The space set aside past the rows goes. Only a regular file has a length to set: a pipe or
  // a device is written as it is. A full disk may show only when the file is closed.
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    failed_ = true;
  } else if (!failed_ && S_ISREG(info.st_mode) && (static_cast<uint64_t>(info.st_size) != written_ || reserved_ > written_)) {
    failed_ = ::ftruncate(fd_, static_cast<off_t>(written_)) != 0;
  }
  std::string commitError;
  // A trace cut short never takes the path's name: the last whole one stays there.
  if (!failed_) failed_ = !file_->commit(&commitError);
  file_.reset();
  fd_ = -1;
  if (failed_ && error) {
    *error = "cannot write " + path_ + ": the trace was cut short" + (commitError.empty() ? "" : " (" + commitError + ")");
  }
  return !failed_;
}

}  // namespace board
