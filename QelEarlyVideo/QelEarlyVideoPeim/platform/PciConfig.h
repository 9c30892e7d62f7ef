// PCI configuration access through the 0xCF8/0xCFC mechanism, the memory-mapped register lookup
// of the platform's register-access service, the ACPI timer check and microsecond delays.
#pragma once

#include "../pi/PiBase.h"

// bus in bits 20-27, device 15-19, function 12-14, register 0-11
typedef UINT32 PciConfigAddress;

constexpr PciConfigAddress PciAddress(UINT32 Bus, UINT32 Device, UINT32 Function,
                                      UINT32 Register) {
  return ((Bus & 0xFF) << 20) | ((Device & 0x1F) << 15) | ((Function & 0x7) << 12) |
         (Register & 0xFFF);
}

#define PCI_ADDRESS_PORT 0xCF8
#define PCI_DATA_PORT 0xCFC

UINT8 PciConfigRead8(PciConfigAddress Address);
UINT16 PciConfigRead16(PciConfigAddress Address);
UINT32 PciConfigRead32(PciConfigAddress Address);
UINT8 PciConfigWrite8(PciConfigAddress Address, UINT8 Value);
UINT16 PciConfigWrite16(PciConfigAddress Address, UINT16 Value);
UINT32 PciConfigWrite32(PciConfigAddress Address, UINT32 Value);
UINT32 PciConfigAndThenOr32(PciConfigAddress Address, UINT32 AndMask, UINT32 OrMask);

// The memory address of an extended configuration register, or 0 when no register-access
// service is reachable (MM7 does not name a pointer table of the current HOB list, or its slot 2
// is empty). Callers skip the access on 0.
UINT32 PciExpressRegisterAddress(UINT16 Segment, UINT8 Bus, UINT32 Device, UINT32 Function,
                                 UINT32 Register);

VOID EnsureAcpiTimerBase(VOID);
UINT32 DelayMicroseconds(UINT32 Microseconds);
// Returns early, with no error, when the timer reads all ones or stops counting: a wait on a
// timer that is gone must not hang the boot.
VOID PmTimerWait(UINT32 Ticks);

#define ACPI_TIMER_PORT 0x508
#define ACPI_TIMER_COUNT_MASK 0x00FFFFFFu
#define ACPI_TIMER_FREQUENCY 3579545u

// The timer's upper 8 bits read 0; a port that reads otherwise (all ones when the block is not
// decoded at 0x500) has no counter behind it.
inline BOOLEAN PmTimerVanished(UINT32 Reading) {
  return (Reading & ~ACPI_TIMER_COUNT_MASK) != 0 ? TRUE : FALSE;
}
