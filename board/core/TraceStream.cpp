#include "board/core/TraceStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "board/core/TraceCsv.h"

namespace board {
namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string FormatChunk(const std::vector<TraceEntry>& entries, uint64_t firstSeq, bool withHeader) {
  std::string text(TraceCsvHeader.size() + entries.size() * TraceCsvRowMax, '\0');
  char* out = text.data();
  if (withHeader) {
    std::memcpy(out, TraceCsvHeader.data(), TraceCsvHeader.size());
    out += TraceCsvHeader.size();
  }
  uint64_t seq = firstSeq;
  for (const TraceEntry& e : entries) out = FormatTraceRow(out, seq++, e);
  text.resize(static_cast<size_t>(out - text.data()));
  return text;
}

// One complete gzip member. Level 1: a trace is very repetitive text, and the fastest level
// already takes it to a tenth of its size.
std::string GzipMember(const std::string& text) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib: deflateInit2 failed");
  }
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");
  return out;
}

}  // namespace

std::unique_ptr<TraceStream> TraceStream::open(const std::string& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = "cannot write " + path;
    return nullptr;
  }
  return std::unique_ptr<TraceStream>(new TraceStream(file, path, EndsWith(path, ".gz")));
}

TraceStream::TraceStream(FILE* file, std::string path, bool compressed)
    : file_(file), path_(std::move(path)), compressed_(compressed) {
  // Chunks are formatted (and compressed) side by side; a few in flight keep the workers busy
  // while the memory they hold stays a few MiB.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  maxInFlight_ = std::clamp<size_t>(cores - 1, 1, 8);
  chunk_.reserve(ChunkEntries);
}

TraceStream::~TraceStream() {
  if (file_) finish(nullptr);
}

void TraceStream::submit() {
  if (inFlight_.size() >= maxInFlight_) writeOldest();
  bool withHeader = !headerWritten_;
  headerWritten_ = true;
  std::vector<TraceEntry> entries;
  entries.reserve(ChunkEntries);
  entries.swap(chunk_);
  inFlight_.push_back(std::async(std::launch::async,
                                 [entries = std::move(entries), seq = chunkSeq_, withHeader,
                                  gzip = compressed_] {
                                   std::string text = FormatChunk(entries, seq, withHeader);
                                   return gzip ? GzipMember(text) : text;
                                 }));
}

void TraceStream::writeOldest() {
  std::string bytes;
  try {
    bytes = inFlight_.front().get();
  } catch (const std::exception&) {
    failed_ = true;
  }
  inFlight_.pop_front();
  if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

bool TraceStream::finish(std::string* error) {
  if (!file_) return !failed_;
  if (!chunk_.empty() || !headerWritten_) submit();
  while (!inFlight_.empty()) writeOldest();
  // A full disk or a size limit shows only in the stream's error flag or when it is closed.
  failed_ = std::ferror(file_) != 0 || failed_;
  failed_ = std::fclose(file_) != 0 || failed_;
  file_ = nullptr;
  if (failed_ && error) *error = "cannot write " + path_ + ": the trace was cut short";
  return !failed_;
}

}  // namespace board
