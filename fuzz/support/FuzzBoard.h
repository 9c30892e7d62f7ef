#pragma once
// What every harness needs around the module: a virtual board that answers quickly, a reader
// that takes one input apart front to back, buffers of exactly the size a caller promises, and a
// way to say that a property broke.
//
// A new harness is one file fuzz/fuzz_NAME.cpp with LLVMFuzzerTestOneInput, seeds in
// fuzz/corpus/NAME/ (written by WriteSeeds.cpp), and optionally fuzz/dict/NAME.dict and
// fuzz/options/NAME.options; CMake and scripts/fuzz find it by its name. A harness that puts a
// device of its own on the board (a memory controller answering from the input, say) builds it on
// AnsweringDevice below, adds it where that hardware sits, and checks its properties with Require.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/VirtualBoard.h"

namespace fuzzsupport {

// The input, consumed from the front; once it is used up every read gives zeros, so any input
// means something and a seed reads the way it was written.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  size_t remaining() const { return empty() ? 0 : size_ - at_; }
  uint8_t u8();
  uint16_t u16();  // little-endian, as the seeds are written
  uint32_t u32();
  bool flag() { return (u8() & 1) != 0; }
  // Up to `count` bytes (fewer when the input ends first).
  std::vector<uint8_t> bytes(size_t count);
  std::vector<uint8_t> rest() { return bytes(remaining()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

using Settings = std::initializer_list<std::pair<std::string, std::string>>;

// A board made current, with the trace's entries off (its counters still count): a harness runs
// millions of boots and never reads the entries.
std::unique_ptr<board::VirtualBoard> QuietBoard(Settings settings);
// The same board after the module's entry point, for harnesses that act after the boot.
std::unique_ptr<board::VirtualBoard> BootedBoard(Settings settings);

// One board per factory shared by every input of a process, so that an input pays only for what it
// does and not for a power-on and boot. PrepareBoards, called from LLVMFuzzerInitialize, builds
// them before the first input: the boot's own coverage then belongs to no input, and no input is
// kept for merely being the first. What the models accumulate over a run (each byte a latch took)
// grows by a few bytes an input.
using BoardFactory = std::unique_ptr<board::VirtualBoard> (*)();
int PrepareBoards(std::initializer_list<BoardFactory> factories);
// The board that `make` built for this process, made current.
board::VirtualBoard& SharedBoard(BoardFactory make);

// Heap bytes of exactly the size given, so that AddressSanitizer reports the first byte read or
// written beyond what the callee was promised.
std::unique_ptr<uint8_t[]> ExactBuffer(const std::vector<uint8_t>& contents, size_t size);

// A broken property: says which, then stops the process the way a sanitizer report does, so that
// libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& property);
inline void Require(bool holds, const char* property) {
  if (!holds) Fail(property);
}

// The input as a file, for harnesses of readers that take a path (a trace, a config, an eye):
// a memory file rewritten for each input, named by a path that opens it afresh, so that a reader
// reads it as it reads any file and the disk is never touched.
class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // The file now holds exactly these bytes; its path does not change.
  const std::string& write(const uint8_t* data, size_t size);
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// A device whose every read answers with the next bytes of the input (zeros once it is used up),
// counting the accesses it took; writes are counted and dropped. For harnesses in which the
// fuzzer plays a piece of hardware.
class AnsweringDevice : public board::MemoryDevice, public board::BoardComponent {
 public:
  explicit AnsweringDevice(ByteReader& answers) : answers_(answers) {}
  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override;
  uint64_t reads() const { return reads_; }
  uint64_t writes() const { return writes_; }

 private:
  ByteReader& answers_;
  uint64_t reads_ = 0;
  uint64_t writes_ = 0;
};

}  // namespace fuzzsupport
