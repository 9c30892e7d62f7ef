// The board provider of the module's platform operations: each one reaches the current virtual
// board, which records it in the trace and advances its clock.
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformServices.h"
#include "board/VirtualBoard.h"

using board::AccessCost;
using board::TraceOp;
using board::VirtualBoard;

namespace {
// The pointer from current() is used unchecked, so a board must be current before any operation
// below runs. Constructing a VirtualBoard makes it current, and makeCurrent() switches back to an
// earlier one.
VirtualBoard& Board() { return *VirtualBoard::current(); }
}  // namespace

// Widths are passed in bytes. The board answers in 32 bits and the cast keeps the low part.
UINT8 PortRead8(UINT16 Port) { return static_cast<UINT8>(Board().portRead(Port, 1)); }
UINT16 PortRead16(UINT16 Port) { return static_cast<UINT16>(Board().portRead(Port, 2)); }
UINT32 PortRead32(UINT16 Port) { return Board().portRead(Port, 4); }
// The result is the value passed in, not a read-back, so it says nothing about what the device
// kept.
UINT8 PortWrite8(UINT16 Port, UINT8 Value) {
  Board().portWrite(Port, 1, Value);
  return Value;
}
UINT16 PortWrite16(UINT16 Port, UINT16 Value) {
  Board().portWrite(Port, 2, Value);
  return Value;
}
UINT32 PortWrite32(UINT16 Port, UINT32 Value) {
  Board().portWrite(Port, 4, Value);
  return Value;
}

UINT8 MemoryRead8(UINT32 Address) { return static_cast<UINT8>(Board().memoryRead(Address, 1)); }
UINT16 MemoryRead16(UINT32 Address) { return static_cast<UINT16>(Board().memoryRead(Address, 2)); }
UINT32 MemoryRead32(UINT32 Address) { return Board().memoryRead(Address, 4); }
UINT8 MemoryWrite8(UINT32 Address, UINT8 Value) {
  Board().memoryWrite(Address, 1, Value);
  return Value;
}
UINT16 MemoryWrite16(UINT32 Address, UINT16 Value) {
  Board().memoryWrite(Address, 2, Value);
  return Value;
}
UINT32 MemoryWrite32(UINT32 Address, UINT32 Value) { return Board().memoryWrite(Address, 4, Value); }

// This goes straight to the memory map: no clock advance or trace record is made here, unlike the
// byte, word and dword reads above.
CONST VOID *MapPhysicalRange(UINT32 Address, UINT32 Length) {
  return Board().memory().map(Address, Length);
}

// The state is sampled before it is cleared and returned as 0x200, the interrupt flag's bit in
// EFLAGS. In a nested pair the inner call returns 0, so its restore leaves interrupts off until
// the outer one.
UINT32 InterruptsOff(VOID) {
  VirtualBoard& b = Board();
  bool was = b.processors().interruptsEnabled();
  b.processors().setInterruptsEnabled(false);
  b.clock().advance(AccessCost::Register);
  b.trace().record(TraceOp::IrqOff, 32, 0, was ? 1 : 0);
  return was ? 0x200 : 0;
}

// Only a saved 0x200 changes anything: a saved 0 does not switch interrupts off.
VOID InterruptsRestore(UINT32 SavedState) {
  VirtualBoard& b = Board();
  if (SavedState & 0x200) b.processors().setInterruptsEnabled(true);
  b.clock().advance(AccessCost::Register);
  b.trace().record(TraceOp::IrqRestore, 32, 0, SavedState & 0x200 ? 1 : 0);
}

// MM7 is kept per processor, so the value belongs to whichever processor the board is running now,
// and the trace carries that index in place of an address.
UINT64 ReadMm7(VOID) {
  VirtualBoard& b = Board();
  uint64_t value = b.processors().mm7(b.processors().current());
  b.clock().advance(AccessCost::Register);
  b.trace().record(TraceOp::Mm7Read, 64, b.processors().current(), value);
  return value;
}

VOID WriteMm7(UINT64 Value) {
  VirtualBoard& b = Board();
  b.processors().setMm7(b.processors().current(), Value);
  b.clock().advance(AccessCost::Register);
  b.trace().record(TraceOp::Mm7Write, 64, b.processors().current(), Value);
}

VOID CpuPause(VOID) {
  VirtualBoard& b = Board();
  b.clock().advance(AccessCost::Pause);
  b.trace().record(TraceOp::Pause, 8, 0, 0);
}

// What SIDT and the load of the word below the IDT base give on the board.
CONST EFI_PEI_SERVICES **GetPeiServices(VOID) {
  // A base of 0x1000 means the word at 0xFFC. The address is dereferenced as a host pointer and
  // the word holds only 32 bits, so both the table and the services pointer must lie below 4 GiB.
  uint32_t base = Board().pei().idtBase();
  uint32_t pointer = *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(base - 4));
  return reinterpret_cast<CONST EFI_PEI_SERVICES**>(static_cast<uintptr_t>(pointer));
}
