#pragma once
// One access at the platform boundary, as the trace records it.
#include <cstdint>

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

// 16 bytes on a 16-byte boundary, so that an entry is one aligned store.
struct alignas(16) TraceEntry {
  uint64_t value;
  uint32_t address;
  TraceOp op;
  uint8_t width;  // bits
};
static_assert(sizeof(TraceEntry) == 16);

}  // namespace board
