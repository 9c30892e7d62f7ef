// The IA-32 provider of the platform operations: the processor itself.
//
// Every device access is also a compiler barrier (an asm volatile with a "memory" clobber): a
// device can read or write memory itself (the chip's engines, a port that starts a transfer), so
// no optimisation, inlining or link-time optimisation may move, merge or drop the plain memory
// accesses around it. volatile alone orders device accesses only among themselves.
#include "../PlatformServices.h"

static inline VOID CompilerBarrier(VOID) { __asm__ __volatile__("" : : : "memory"); }

UINT8 PortRead8(UINT16 Port) {
  UINT8 Value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}
UINT8 PortWrite8(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
  return Value;
}
UINT16 PortRead16(UINT16 Port) {
  UINT16 Value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}
UINT16 PortWrite16(UINT16 Port, UINT16 Value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
  return Value;
}
UINT32 PortRead32(UINT16 Port) {
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}
UINT32 PortWrite32(UINT16 Port, UINT32 Value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
  return Value;
}

// Device memory: volatile so that every access happens once, at its width, in program order;
// fenced by compiler barriers on both sides so that plain memory accesses stay on their side.
template <typename T> static inline T DeviceRead(UINT32 Address) {
  CompilerBarrier();
  T Value = *(volatile T *)(UINTN)Address;
  CompilerBarrier();
  return Value;
}
template <typename T> static inline T DeviceWrite(UINT32 Address, T Value) {
  CompilerBarrier();
  *(volatile T *)(UINTN)Address = Value;
  CompilerBarrier();
  return Value;
}
UINT8 MemoryRead8(UINT32 Address) { return DeviceRead<UINT8>(Address); }
UINT16 MemoryRead16(UINT32 Address) { return DeviceRead<UINT16>(Address); }
UINT32 MemoryRead32(UINT32 Address) { return DeviceRead<UINT32>(Address); }
UINT8 MemoryWrite8(UINT32 Address, UINT8 Value) { return DeviceWrite<UINT8>(Address, Value); }
UINT16 MemoryWrite16(UINT32 Address, UINT16 Value) { return DeviceWrite<UINT16>(Address, Value); }
UINT32 MemoryWrite32(UINT32 Address, UINT32 Value) { return DeviceWrite<UINT32>(Address, Value); }

// Flat, identity-mapped 32-bit address space: physical memory is its own pointer. A range that
// wraps past 4 GiB is not memory.
CONST VOID *MapPhysicalRange(UINT32 Address, UINT32 Length) {
  if (Length != 0 && Address + (Length - 1) < Address) {
    return nullptr;
  }
  return (CONST VOID *)(UINTN)Address;
}

UINT32 InterruptsOff(VOID) {
  UINT32 Flags;
  __asm__ __volatile__("pushfl\n\tpopl %0\n\tcli" : "=r"(Flags) : : "memory");
  return Flags & 0x200;
}

VOID InterruptsRestore(UINT32 SavedState) {
  if (SavedState & 0x200) {
    __asm__ __volatile__("sti" : : : "memory");
  }
}

UINT64 ReadMm7(VOID) {
  UINT64 Value;
  __asm__ __volatile__("movq %%mm7, %0\n\temms" : "=m"(Value) : : "memory");
  return Value;
}

VOID WriteMm7(UINT64 Value) {
  __asm__ __volatile__("movq %0, %%mm7\n\temms" : : "m"(Value) : "memory");
}

VOID CpuPause(VOID) { __asm__ __volatile__("pause" : : : "memory"); }

CONST EFI_PEI_SERVICES **GetPeiServices(VOID) {
  struct __attribute__((packed)) {
    UINT16 Limit;
    UINT32 Base;
  } Idtr;
  __asm__ __volatile__("sidt %0" : "=m"(Idtr));
  return *(CONST EFI_PEI_SERVICES ***)(UINTN)(Idtr.Base - sizeof(UINT32));
}
