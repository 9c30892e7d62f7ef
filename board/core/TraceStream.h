#pragma once
// A trace streamed to its file while the board runs, so that nothing of it is held in memory
// beyond a few chunks in flight. Entries are gathered in chunks; each full chunk is turned into
// CSV text (and, for a file name ending in `.gz`, into one gzip member of its own) by worker
// threads while the board goes on, and a writer thread puts the results in the file in order. A
// gzip file of several members is one gzip file to every reader (zlib, gzip, Python), and it
// holds the same CSV.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/core/TraceEntry.h"

namespace board {

// A chunk is read by a worker on another core once it is full, so an entry is stored past the
// caches: storing it the usual way would first fetch the line back from that core, which costs
// more than the rest of a board access.
inline void StoreAround(TraceEntry* at, const TraceEntry& entry) {
#if defined(__SSE2__)
  __m128i bits;
  std::memcpy(&bits, &entry, sizeof bits);
  _mm_stream_si128(reinterpret_cast<__m128i*>(at), bits);
#else
  *at = entry;
#endif
}
inline void StoreFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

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
    Slot& slot = *current_;
    if (slot.count == 0) slot.firstSeq = seq;
    StoreAround(&slot.entries[slot.count++], entry);
    if (slot.count == ChunkEntries) submit();
  }
  // Writes what is left and closes the file; false (with `error`) when any of it could not be
  // written: a trace cut short must not pass for a whole one.
  bool finish(std::string* error);
  bool compressed() const { return compressed_; }

 private:
  // Buffers kept for the next chunk, so that a long boot costs no new memory per chunk.
  struct Buffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;
    char* reserve(size_t bytes);
  };
  enum class SlotState { Filling, Queued, Encoding, Encoded };
  // A cache line of its own: the board counts entries into one slot while workers read others.
  struct alignas(64) Slot {
    std::unique_ptr<TraceEntry[]> entries{new TraceEntry[ChunkEntries]};
    size_t count = 0;
    uint64_t firstSeq = 0;
    bool withHeader = false;
    bool failed = false;
    Buffer text, packed;
    SlotState state = SlotState::Filling;
  };

  TraceStream(FILE* file, std::string path, bool compressed);
  void submit();
  void encodeChunks();
  void writeChunks();
  static void encode(Slot& slot, bool gzip);

  FILE* file_;
  std::string path_;
  bool compressed_;
  bool failed_ = false;
  bool finished_ = false;

  // Chunk n lives in slot n % size. The board fills chunk `filling_`; workers encode queued
  // chunks from `encodeNext_` on; the writer writes chunk `writeNext_` once it is encoded and
  // hands its slot back.
  std::vector<std::unique_ptr<Slot>> slots_;
  alignas(64) Slot* current_ = nullptr;  // the slot of chunk `filling_`, read on every entry
  alignas(64) uint64_t filling_ = 0;
  uint64_t encodeNext_ = 0;
  uint64_t writeNext_ = 0;
  std::mutex mutex_;
  std::condition_variable queued_;   // a chunk for the workers
  std::condition_variable encoded_;  // a chunk for the writer
  std::condition_variable freed_;    // a slot for the board
  std::vector<std::thread> workers_;
  std::thread writer_;
};

}  // namespace board
