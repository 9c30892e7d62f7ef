// The platform operations that all of the module's logic is written against. They are plain
// functions bound at link time: the IA-32 provider talks to the processor, the board provider
// forwards each call to the virtual board. Every access happens exactly once, at the stated
// width and in program order.
#pragma once

#include "../qelpi/QelPiPeiServices.h"

// I/O ports. A write returns the value written.
UINT8 PortRead8(UINT16 Port);
UINT8 PortWrite8(UINT16 Port, UINT8 Value);
UINT16 PortRead16(UINT16 Port);
UINT16 PortWrite16(UINT16 Port, UINT16 Value);
UINT32 PortRead32(UINT16 Port);
UINT32 PortWrite32(UINT16 Port, UINT32 Value);

// Physical memory: device registers, frame buffer, flash. A write returns the value written.
UINT8 MemoryRead8(UINT32 Address);
UINT16 MemoryRead16(UINT32 Address);
UINT32 MemoryRead32(UINT32 Address);
UINT8 MemoryWrite8(UINT32 Address, UINT8 Value);
UINT16 MemoryWrite16(UINT32 Address, UINT16 Value);
UINT32 MemoryWrite32(UINT32 Address, UINT32 Value);

// A pointer through which Length bytes of read-only physical memory at Address can be read as
// plain data (the LZMA decoder reads flash this way), or null when no such memory is there.
CONST VOID *MapPhysicalRange(UINT32 Address, UINT32 Length);

// Interrupt flag: Off returns the previous state, Restore re-enables only if it was enabled.
UINT32 InterruptsOff(VOID);
VOID InterruptsRestore(UINT32 SavedState);

// MMX register MM7 of the calling processor; every access is followed by EMMS.
UINT64 ReadMm7(VOID);
VOID WriteMm7(UINT64 Value);

// The processor's spin-loop hint.
VOID CpuPause(VOID);

// The PEI services pointer, from the 32-bit word just below the IDT base (IA-32 PI convention).
CONST EFI_PEI_SERVICES **GetPeiServices(VOID);
