#include "board/core/Trace.h"

#include <cstdio>
#include <memory>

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

void Trace::record(TraceOp op, unsigned widthBits, uint32_t address, uint64_t value) {
  counts_[static_cast<size_t>(op)]++;
  if (recording_) {
    entries_.push_back(TraceEntry{value, address, op, static_cast<uint8_t>(widthBits)});
  }
}

std::vector<TraceEntry> Trace::since(size_t from) const {
  if (from >= entries_.size()) return {};
  return std::vector<TraceEntry>(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end());
}

bool Trace::writeCsv(const std::string& path, std::string* error) const {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  if (!file) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  std::fputs("seq,op,width,address,value\n", file.get());
  uint64_t seq = 0;
  for (const TraceEntry& e : entries_) {
    std::fprintf(file.get(), "%llu,%s,%u,0x%x,0x%llx\n", static_cast<unsigned long long>(seq++),
                 TraceOpName(e.op), e.width, e.address, static_cast<unsigned long long>(e.value));
  }
  // A full disk or a size limit shows only in the stream's error flag or when it is closed; a
  // trace cut short must not pass for a whole one.
  bool failed = std::ferror(file.get()) != 0;
  failed = std::fclose(file.release()) != 0 || failed;
  if (failed) {
    if (error) *error = "cannot write " + path + ": the trace was cut short";
    return false;
  }
  return true;
}

}  // namespace board
