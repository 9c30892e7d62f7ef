// The IA-32 provider of the platform operations: the processor itself.
#include "../PlatformServices.h"

UINT8 PortRead8(UINT16 Port) {
  UINT8 Value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port));
  return Value;
}
UINT8 PortWrite8(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port));
  return Value;
}
UINT16 PortRead16(UINT16 Port) {
  UINT16 Value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"(Port));
  return Value;
}
UINT16 PortWrite16(UINT16 Port, UINT16 Value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"(Port));
  return Value;
}
UINT32 PortRead32(UINT16 Port) {
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}
UINT32 PortWrite32(UINT16 Port, UINT32 Value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"(Port));
  return Value;
}

// Device memory: volatile so that every access happens once, at its width, in program order.
UINT8 MemoryRead8(UINT32 Address) { return *(volatile UINT8 *)(UINTN)Address; }
UINT16 MemoryRead16(UINT32 Address) { return *(volatile UINT16 *)(UINTN)Address; }
UINT32 MemoryRead32(UINT32 Address) { return *(volatile UINT32 *)(UINTN)Address; }
UINT8 MemoryWrite8(UINT32 Address, UINT8 Value) {
  *(volatile UINT8 *)(UINTN)Address = Value;
  return Value;
}
UINT16 MemoryWrite16(UINT32 Address, UINT16 Value) {
  *(volatile UINT16 *)(UINTN)Address = Value;
  return Value;
}
UINT32 MemoryWrite32(UINT32 Address, UINT32 Value) {
  *(volatile UINT32 *)(UINTN)Address = Value;
  return Value;
}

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

VOID CpuPause(VOID) { __asm__ __volatile__("pause"); }

CONST EFI_PEI_SERVICES **GetPeiServices(VOID) {
  struct __attribute__((packed)) {
    UINT16 Limit;
    UINT32 Base;
  } Idtr;
  __asm__ __volatile__("sidt %0" : "=m"(Idtr));
  return *(CONST EFI_PEI_SERVICES ***)(UINTN)(Idtr.Base - sizeof(UINT32));
}
