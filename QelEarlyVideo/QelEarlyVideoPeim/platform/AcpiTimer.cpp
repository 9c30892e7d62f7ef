#include "../pcipath/ForeignFunction.h"
#include "BaseLib.h"
#include "PciConfig.h"
#include "PlatformServices.h"

#define ACPI_BASE_REGISTER PciAddress(0, 31, 2, 0x40)
#define ACPI_CONTROL_REGISTER PciAddress(0, 31, 2, 0x44)
#define ACPI_DECODE_ENABLE 0x80
#define ACPI_IO_BASE 0x0500
#define ACPI_FUNCTION_CLASS PciAddress(0, 31, 2, 0x08)
#define PCI_CLASS_POWER_MANAGEMENT 0x0580u  // base class 05 (memory controller), sub-class 80

// The base goes only into the function the board has there, a power-management function by its
// class: on another chipset 00:1F.2 is something else (SATA on QEMU's q35), and its registers
// 0x40 and 0x44 are not an ACPI base. Such a function is left untouched and logged, and the timer
// then reads all ones, which every wait takes as a timer that is gone.
BOOLEAN EnsureAcpiTimerBase(VOID) {
  if ((PciConfigRead32(ACPI_FUNCTION_CLASS) >> 16) != PCI_CLASS_POWER_MANAGEMENT) {
    LogForeignFunction(PciAddress(0, 31, 2, 0));
    return FALSE;
  }
  if ((PciConfigRead8(ACPI_CONTROL_REGISTER) & ACPI_DECODE_ENABLE) != 0) {
    return TRUE;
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
  return TRUE;
}

UINT32 DelayMicroseconds(UINT32 Microseconds) {
  UINT64 Ticks = DivU64x32((UINT64)Microseconds * ACPI_TIMER_FREQUENCY, 1000000u);
  PmTimerWait((UINT32)Ticks);
  return Microseconds;
}

// The counter is 24 bits wide and wraps; bit 23 of (target - reading) is clear while the target
// lies ahead within half the range, so each pass waits at most 0x400000 ticks. A timer that
// vanishes or stops, at the first reading or in the middle of a pass, ends the whole wait: every
// later pass would only wait on it again.
VOID PmTimerWait(UINT32 Ticks) {
  UINT32 Count = Ticks >> 22;
  UINT32 Step = Ticks & 0x3FFFFF;
  for (UINT32 Pass = 0; Pass <= Count; Pass++) {
    UINT32 Start = PortRead32(ACPI_TIMER_PORT);
    if (PmTimerVanished(Start)) {
      return;
    }
    UINT32 Target = (Start & ACPI_TIMER_COUNT_MASK) + Step;
    UINT32 Furthest = Start;  // the furthest reading of this pass
    UINT32 Stalled = 0;       // readings since the furthest one
    for (;;) {
      UINT32 Reading = PortRead32(ACPI_TIMER_PORT);
      if (PmTimerVanished(Reading)) {
        return;
      }
      if (((Target - Reading) & 0x800000) != 0) {
        break;
      }
      if (PmTimerProgressed(Start, Furthest, Reading)) {
        Furthest = Reading;
        Stalled = 0;
      } else if (++Stalled >= PM_TIMER_STALL_READS) {
        return;
      }
      CpuPause();
    }
    Step = 0x400000;
  }
}
