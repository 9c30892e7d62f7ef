// The memory phase's one record and its one polling primitive.
//
// A DRAM initialisation waits on the chip in many places: key acknowledgements, start bits, the
// test engine, repeated calibration scans, the ready bit. The chip's design gives most of these
// no limit, which on a chip that never answers would hang the boot. Every such wait here goes
// through DramPoll, which bounds it twice: by a number of attempts where the chip's design counts
// reads, and by time on the ACPI timer (the clock DelayMicroseconds uses), so that a bound means
// the same on a slow bus as on a fast one. The module has no writable globals, so the clock
// bookkeeping lives in a DramSession on the memory phase's stack and is passed by pointer to
// everything that can wait.
//
// A chip that answers sees exactly the sequence of the unbounded design: every bound lies far
// above what a working chip needs (each is defined with its reason beside the code that waits),
// and the timer is read
// only after every DRAM_TIMER_STRIDE unmet attempts, so a chip that meets every wait at once
// causes no timer read inside a wait (the revision-0x20 class alone takes one reading where its
// cold start begins, so that its deadline runs from there) and never a chip access of its own.
// Those attempts are counted over the whole phase as well as per wait: a phase of many short
// waits (thousands of engine runs, each done just before its stride, on a chip slow to answer)
// would otherwise never look at the clock, and its deadline would never come.
//
// Once one wait has given up, the phase has: the session remembers the wait's name, every later
// wait returns at once without touching the chip, and the phase's sequence runs on to its end
// without waiting (a dead chip costs little), after which the give-up is reported as an error
// status code (ReportDramGiveUp) and the bring-up carries on.
#pragma once

#include "../../platform/PciConfig.h"
#include "../ChipRegisters.h"
#include "../../qelpi/QelPiStatusCode.h"

struct DramSession {
  // First field, always: the revision-0x20 parameter set begins with the session, and everything
  // that only reaches registers reads this.
  UINT32 RegisterBase;
  UINT32 TimerReading;    // last 24-bit ACPI timer value read
  UINT32 ElapsedTicks;    // ticks since the phase's first timer reading, saturating
  BOOLEAN ClockStarted;   // a first reading has been taken
  UINT32 UnmetAttempts;   // unmet attempts of any wait since the last timer reading
  CONST CHAR8 *GaveUp;    // name of the wait that gave up the phase; null while none has
};

VOID StartDramSession(DramSession *Session, UINT32 RegisterBase);
inline BOOLEAN DramGaveUp(CONST DramSession *Session) { return Session->GaveUp != 0; }

// Microseconds as ticks of the ACPI timer, for constant bounds.
constexpr UINT32 DramTicks(UINT32 Microseconds) {
  return (UINT32)(((UINT64)Microseconds * ACPI_TIMER_FREQUENCY) / 1000000u);
}

// Timer readings come after every this many attempts of a register poll: at 300 ns per windowed
// chip read that is one port read per 0.3 ms, a thousandth of the poll's own traffic, and far
// inside the 4.7 s after which the 24-bit counter would wrap between two readings.
#define DRAM_TIMER_STRIDE 1024u

// The whole memory phase ends within this time of its first timer reading: waits stop at their
// next timer reading once it has passed. A trained cold boot of any class takes a fraction of it
// on the modelled controller (see the figures in docs/memory-phase.md); a test engine that never finishes costs
// 1.5 s per run at its own 5,000,000-read limit, so without this deadline a calibration of
// 64-100 settings would take minutes.
#define DRAM_PHASE_DEADLINE_TICKS DramTicks(8000000u)  // 8 s

// One bounded wait. Limits of zero are absent.
struct DramWait {
  CONST CHAR8 *Name;      // what the give-up report calls the wait
  UINT32 AttemptLimit;    // attempts after which the wait ends unmet, as the chip's design says;
                          // this is a result (for example a failed engine run), not a give-up
  UINT32 TimeLimitTicks;  // time after the wait's first timer reading after which the phase gives up
  UINT32 TimerStride;     // attempts between timer readings
};

enum DramWaitResult {
  DRAM_WAIT_MET,        // the condition came true
  DRAM_WAIT_EXHAUSTED,  // the attempt limit was reached: the caller treats it as the design says
  DRAM_WAIT_GAVE_UP,    // the phase has given up (now or earlier): nothing more is waited for
};

// One attempt of a wait: TRUE when the awaited condition holds.
typedef BOOLEAN (*DramProbe)(DramSession *Session, VOID *Context);

// The one polling primitive. Calls Probe until it returns TRUE, the attempt limit is reached,
// the wait's time limit or the phase deadline passes, or a wait nested inside the probe gave the
// phase up. Returns DRAM_WAIT_GAVE_UP at once, without calling Probe, when the phase has already
// given up.
DramWaitResult DramPoll(DramSession *Session, CONST DramWait *Wait, DramProbe Probe, VOID *Context);

// Register flavours of DramPoll. Each returns the last value read in *Value (0 when nothing was
// read). WaitForChipBits is met when (value AND Mask) equals Match, WaitForAnyChipBit when any
// bit of Mask is set.
DramWaitResult WaitForChipBits(DramSession *Session, CONST DramWait *Wait, UINT32 ChipAddress,
                               UINT32 Mask, UINT32 Match, UINT32 *Value);
DramWaitResult WaitForAnyChipBit(DramSession *Session, CONST DramWait *Wait, UINT32 ChipAddress,
                                 UINT32 Mask, UINT32 *Value);

// Reads the ACPI timer into the session's clock (exposed for the rare caller that must take a
// reading outside a wait; the waits take theirs themselves).
VOID ReadDramClock(DramSession *Session);

// The chip's keys, written and awaited; a key never acknowledged gives the phase up.
VOID UnlockSystemControl(DramSession *Session);
VOID UnlockMemoryController(DramSession *Session);

// When the phase has given up: one error status code through the PEI services' ReportStatusCode,
// type EFI_ERROR_CODE | EFI_ERROR_MAJOR, value EFI_PERIPHERAL_LOCAL_CONSOLE |
// EFI_P_EC_CONTROLLER_ERROR, with the wait's name as EFI_STATUS_CODE_STRING_DATA (ASCII).
// Nothing when the phase did not give up.
VOID ReportDramGiveUp(CONST DramSession *Session);

// A calibration search that found no passing setting at all writes its fallback and the phase goes
// on; this tells the platform so: one error status code, type EFI_ERROR_CODE | EFI_ERROR_MAJOR,
// value EFI_PERIPHERAL_LOCAL_CONSOLE | EFI_P_EC_INTERFACE_ERROR (the memory interface did not
// train), with the search's name as EFI_STATUS_CODE_STRING_DATA (ASCII). Nothing once the phase
// has given up, whose own report names the cause.
#define DRAM_SEARCH_FAILED_TYPE (EFI_ERROR_CODE | EFI_ERROR_MAJOR)
#define DRAM_SEARCH_FAILED_VALUE (EFI_PERIPHERAL_LOCAL_CONSOLE | EFI_P_EC_INTERFACE_ERROR)
VOID ReportDramSearchFailed(CONST DramSession *Session, CONST CHAR8 *Search);

// The bring-up log's line for the memory path a class takes: warm (already running) or cold.
VOID LogDramPath(BOOLEAN Running);

// Session forms of the register accessors.
inline UINT32 McRead(CONST DramSession *Session, UINT32 Register) {
  return McRead(Session->RegisterBase, Register);
}
inline VOID McWrite(CONST DramSession *Session, UINT32 Register, UINT32 Value) {
  McWrite(Session->RegisterBase, Register, Value);
}
inline UINT32 ScRead(CONST DramSession *Session, UINT32 Register) {
  return ScRead(Session->RegisterBase, Register);
}
inline VOID ScWrite(CONST DramSession *Session, UINT32 Register, UINT32 Value) {
  ScWrite(Session->RegisterBase, Register, Value);
}
inline VOID McOr(CONST DramSession *Session, UINT32 Register, UINT32 Bits) {
  McOr(Session->RegisterBase, Register, Bits);
}
inline VOID ScOr(CONST DramSession *Session, UINT32 Register, UINT32 Bits) {
  ScOr(Session->RegisterBase, Register, Bits);
}
