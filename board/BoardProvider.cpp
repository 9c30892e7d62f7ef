// The board provider of the module's platform operations: each one reaches the current virtual
// board, which records it in the trace and advances its clock.
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformServices.h"
#include "board/VirtualBoard.h"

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

UINT32 InterruptsOff(VOID) { return Board().interruptsOff(); }
VOID InterruptsRestore(UINT32 SavedState) { Board().interruptsRestore(SavedState); }
UINT64 ReadMm7(VOID) { return Board().readMm7(); }
VOID WriteMm7(UINT64 Value) { Board().writeMm7(Value); }
VOID CpuPause(VOID) { Board().cpuPause(); }

// What SIDT and the load of the word below the IDT base give on the board.
CONST EFI_PEI_SERVICES **GetPeiServices(VOID) {
  // A base of 0x1000 means the word at 0xFFC. The address is dereferenced as a host pointer and
  // the word holds only 32 bits, so both the table and the services pointer must lie below 4 GiB.
  uint32_t base = Board().pei().idtBase();
  uint32_t pointer = *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(base - 4));
  return reinterpret_cast<CONST EFI_PEI_SERVICES**>(static_cast<uintptr_t>(pointer));
}
