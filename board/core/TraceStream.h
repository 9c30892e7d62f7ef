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
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/core/ReplacingFile.h"
#include "board/core/TraceEntry.h"

namespace board {

// A chunk is read by a worker on another core once it is full, so an entry is stored past the
// caches: storing it the usual way would first fetch the line back from that core, which costs
// more than the rest of a board access.
// The entry's two halves are put together in a register, not in memory: a 16-byte load of
// fields just stored one by one would wait for them.
inline void StoreAround(TraceEntry* at, const TraceEntry& entry) {
#if defined(__SSE2__) && defined(__x86_64__)
  static_assert(offsetof(TraceEntry, address) == 8 && offsetof(TraceEntry, op) == 12 &&
                offsetof(TraceEntry, width) == 13);
  uint64_t high = entry.address | uint64_t{static_cast<uint8_t>(entry.op)} << 32 | uint64_t{entry.width} << 40;
  _mm_stream_si128(reinterpret_cast<__m128i*>(at),
                   _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(entry.value)));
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

  // Opens the file (a regular one is written under a new name and replaces the path when the
  // stream finishes whole: ReplacingFile); null with `error` set when it cannot be.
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
  // The same where it needs no hand-over: false (nothing appended) when the entry would fill
  // the chunk.
  bool tryAppend(uint64_t seq, const TraceEntry& entry) {
    Slot& slot = *current_;
    if (slot.count + 1 >= ChunkEntries) return false;
    if (slot.count == 0) slot.firstSeq = seq;
    StoreAround(&slot.entries[slot.count++], entry);
    return true;
  }
  // Writes what is left and the end row (TraceCsv.h), and puts the file in place; false (with
  // `error`) when any of it could not be written: a trace cut short must not pass for a whole
  // one. `nextSeq`, the number the next entry would have had, goes into the end row (by default
  // the number after the last row written, 0 for none).
  bool finish(std::string* error, std::optional<uint64_t> nextSeq = std::nullopt);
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

  TraceStream(std::unique_ptr<ReplacingFile> file, std::string path, bool compressed);
  void submit();
  void encodeChunks();
  void writeChunks();
  void reserveAhead(size_t bytes);
  static void encode(Slot& slot, bool gzip);
  static void GzipMember(const char* text, size_t size, Buffer& packed);  // throws std::runtime_error

  std::unique_ptr<ReplacingFile> file_;
  int fd_;
  uint64_t written_ = 0;   // bytes put in the file, which is cut to this length when it closes
  uint64_t rows_ = 0;      // rows put in the file (the writer's alone until it ends)
  uint64_t nextSeq_ = 0;   // the number after the last row put in the file
  uint64_t reserved_ = 0;  // the file's blocks reach this far (the writer's alone, as `written_`)
  bool reserving_ = true;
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
