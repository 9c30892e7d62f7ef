#pragma once
// Every access the module makes through its platform layer, in program order.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

enum class TraceOp : uint8_t {
  IoRead,
  IoWrite,
  MemRead,
  MemWrite,
  Mm7Read,
  Mm7Write,
  IrqOff,
  IrqRestore,
  Pause,
  Count
};

const char* TraceOpName(TraceOp op);

struct TraceEntry {
  uint64_t value;
  uint32_t address;
  TraceOp op;
  uint8_t width;  // bits
};

class Trace {
 public:
  void record(TraceOp op, unsigned widthBits, uint32_t address, uint64_t value);
  const std::vector<TraceEntry>& entries() const { return entries_; }
  uint64_t count(TraceOp op) const { return counts_[static_cast<size_t>(op)]; }
  size_t size() const { return entries_.size(); }
  // Entries from index `from` on, for tests that look at what one call did.
  std::vector<TraceEntry> since(size_t from) const;
  void setRecording(bool on) { recording_ = on; }
  bool writeCsv(const std::string& path, std::string* error) const;

 private:
  std::vector<TraceEntry> entries_;
  std::array<uint64_t, static_cast<size_t>(TraceOp::Count)> counts_{};
  bool recording_ = true;
};

}  // namespace board
