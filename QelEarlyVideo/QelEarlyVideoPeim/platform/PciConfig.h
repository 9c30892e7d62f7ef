// PCI configuration access through the 0xCF8/0xCFC mechanism, the memory-mapped register lookup
// of the platform's register-access service, the ACPI timer check and microsecond delays.
#pragma once

#include "../qelpi/QelPiBase.h"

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

// FALSE when 00:1F.2 is not the board's power-management function (then nothing is written).
BOOLEAN EnsureAcpiTimerBase(VOID);
UINT32 DelayMicroseconds(UINT32 Microseconds);
// Returns early, with no error, when the timer reads all ones or stops counting (see
// PmTimerProgressed): a wait on a timer that is gone must not hang the boot.
VOID PmTimerWait(UINT32 Ticks);

#define ACPI_TIMER_PORT 0x508
#define ACPI_TIMER_COUNT_MASK 0x00FFFFFFu
#define ACPI_TIMER_FREQUENCY 3579545u

// The timer's upper 8 bits read 0; a port that reads otherwise (all ones when the block is not
// decoded at 0x500) has no counter behind it.
inline BOOLEAN PmTimerVanished(UINT32 Reading) {
  return (Reading & ~ACPI_TIMER_COUNT_MASK) != 0 ? TRUE : FALSE;
}

// Ticks from one reading to a later one, across the 24-bit counter's wrap.
inline UINT32 PmTimerTicks(UINT32 From, UINT32 To) { return (To - From) & ACPI_TIMER_COUNT_MASK; }

// The one rule for a timer that no longer tells time. A running timer moves every 279 ns, and no
// two readings lie closer than the port read that takes the later one, a legacy I/O cycle that
// lasts longer than that (500 ns on the virtual board). So a reading that lies no further from
// Start than the furthest reading since Start shows no progress: the counter has stopped, reads a
// constant now that it is no longer decoded, or runs backwards. Each reader gives such readings
// no time of their own: PmTimerWait ends after PM_TIMER_STALL_READS of them in a row, and the
// memory phase's clock (whose readings lie whole register polls apart, with the previous reading
// as Start and furthest) counts each as a fixed step, as it counts a timer that is gone.
inline BOOLEAN PmTimerProgressed(UINT32 Start, UINT32 Furthest, UINT32 Reading) {
  return PmTimerTicks(Start, Reading) > PmTimerTicks(Start, Furthest) ? TRUE : FALSE;
}

// Readings without progress in a row after which PmTimerWait takes its timer for stopped. No
// port read is fast enough to see one count this often, so a counting timer never comes near
// the limit, while a stuck one ends the wait after it instead of hanging the boot; the DRAM
// sequences alone wait hundreds of times.
#define PM_TIMER_STALL_READS 1024u
