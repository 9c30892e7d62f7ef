/*
 * Reads and writes PCI configuration registers through an address port and a data port. Each
 * accessor holds a ConfigCycle on its stack: the constructor selects the register and the
 * destructor undoes the selection, so the data access must happen while that object lives.
 */
#include "PciConfig.h"

#include "PlatformServices.h"

static UINT32 AddressPortValue(PciConfigAddress Address) {
  // Bus, device and function move down four bits, and register bits 8-11 are masked off, so 256
  // bytes per function are reachable. Device 31, function 2, register 0x44 is 0xFA044 and becomes
  // 0x8000FA44.
  return 0x80000000u | ((Address >> 4) & 0x00FFFF00u) | (Address & 0xFCu);
}

// Interrupt handlers share the address port; every sequence runs with interrupts masked and
// leaves 0xCF8 as it found it, so interrupted code that had written its own address goes on.
namespace {
struct ConfigCycle {
  UINT32 SavedInterrupts;
  UINT32 SavedAddress;
  explicit ConfigCycle(PciConfigAddress Address) {
    SavedInterrupts = InterruptsOff();
    SavedAddress = PortRead32(PCI_ADDRESS_PORT);
    PortWrite32(PCI_ADDRESS_PORT, AddressPortValue(Address));
  }
  ~ConfigCycle() {
    PortWrite32(PCI_ADDRESS_PORT, SavedAddress);
    InterruptsRestore(SavedInterrupts);
  }
};
}  // namespace

UINT8 PciConfigRead8(PciConfigAddress Address) {
  ConfigCycle Cycle(Address);
  // The address port selects a whole dword; the low register bits pick the byte within it through
  // the data port number.
  return PortRead8((UINT16)(PCI_DATA_PORT + (Address & 3)));
}

UINT16 PciConfigRead16(PciConfigAddress Address) {
  ConfigCycle Cycle(Address);
  return PortRead16((UINT16)(PCI_DATA_PORT + (Address & 2)));
}

UINT32 PciConfigRead32(PciConfigAddress Address) {
  ConfigCycle Cycle(Address);
  return PortRead32(PCI_DATA_PORT);
}

UINT8 PciConfigWrite8(PciConfigAddress Address, UINT8 Value) {
  ConfigCycle Cycle(Address);
  return PortWrite8((UINT16)(PCI_DATA_PORT + (Address & 3)), Value);
}

UINT16 PciConfigWrite16(PciConfigAddress Address, UINT16 Value) {
  ConfigCycle Cycle(Address);
  return PortWrite16((UINT16)(PCI_DATA_PORT + (Address & 2)), Value);
}

UINT32 PciConfigWrite32(PciConfigAddress Address, UINT32 Value) {
  ConfigCycle Cycle(Address);
  return PortWrite32(PCI_DATA_PORT, Value);
}

UINT32 PciConfigAndThenOr32(PciConfigAddress Address, UINT32 AndMask, UINT32 OrMask) {
  ConfigCycle Cycle(Address);
  // Both halves share one cycle, so no interrupt handler on this processor can run between the
  // read and the write.
  UINT32 Value = (PortRead32(PCI_DATA_PORT) & AndMask) | OrMask;
  return PortWrite32(PCI_DATA_PORT, Value);
}
