#include "BaseLib.h"
#include "PciConfig.h"
#include "PlatformServices.h"

#define ACPI_BASE_REGISTER PciAddress(0, 31, 2, 0x40)
#define ACPI_CONTROL_REGISTER PciAddress(0, 31, 2, 0x44)
#define ACPI_DECODE_ENABLE 0x80
#define ACPI_IO_BASE 0x0500

VOID EnsureAcpiTimerBase(VOID) {
  if ((PciConfigRead8(ACPI_CONTROL_REGISTER) & ACPI_DECODE_ENABLE) != 0) {
    return;
  }
  PciConfigWrite16(ACPI_BASE_REGISTER, ACPI_IO_BASE);

  // The enable bit is set in one read-modify-write sequence under one address-port write.
  UINT32 SavedInterrupts = InterruptsOff();
  UINT32 SavedAddress = PortRead32(PCI_ADDRESS_PORT);
  PortWrite32(PCI_ADDRESS_PORT, 0x8000FA44u);
  UINT8 Control = PortRead8(PCI_DATA_PORT);
  PortWrite8(PCI_DATA_PORT, (UINT8)(Control | ACPI_DECODE_ENABLE));
  PortWrite32(PCI_ADDRESS_PORT, SavedAddress);
  InterruptsRestore(SavedInterrupts);
}

UINT32 DelayMicroseconds(UINT32 Microseconds) {
  UINT64 Ticks = DivU64x32((UINT64)Microseconds * ACPI_TIMER_FREQUENCY, 1000000u);
  PmTimerWait((UINT32)Ticks);
  return Microseconds;
}

// The counter is 24 bits wide and wraps; bit 23 of (target - reading) is clear while the target
// lies ahead within half the range, so each pass waits at most 0x400000 ticks.
// The timer's upper 8 bits read 0; a port that reads otherwise (all ones when the block is not
// decoded at 0x500) has no counter behind it, and waiting on it would never end, so the wait
// gives up at once instead of hanging the boot.
VOID PmTimerWait(UINT32 Ticks) {
  UINT32 Count = Ticks >> 22;
  UINT32 Step = Ticks & 0x3FFFFF;
  for (UINT32 Pass = 0; Pass <= Count; Pass++) {
    UINT32 Start = PortRead32(ACPI_TIMER_PORT);
    if ((Start & 0xFF000000u) != 0) {
      return;
    }
    UINT32 Target = (Start & 0xFFFFFF) + Step;
    UINT32 Reading = PortRead32(ACPI_TIMER_PORT);
    while (((Target - Reading) & 0x800000) == 0) {
      CpuPause();
      Reading = PortRead32(ACPI_TIMER_PORT);
    }
    Step = 0x400000;
  }
}
