#include "DramSession.h"

#include "../../qelpi/QelPiStatusCode.h"
#include "../../platform/BaseLib.h"
#include "../../platform/BuildSettings.h"
#include "../../platform/DebugLog.h"
#include "../../platform/PciConfig.h"
#include "../../platform/PeiServicesLib.h"
#include "../../platform/PlatformServices.h"

// A reading that tells no time (the port has no counter behind it, or the counter shows no
// progress since the previous reading: see PmTimerProgressed) counts as this much time: a wait
// still ends, after stride x (limit / this) attempts, instead of hanging on a clock that never
// moves. A counting timer never gives such a reading: the clock's readings lie a whole probe and
// a port read apart, longer than the timer's 279 ns tick.
#define ACPI_TIMER_UNTIMED_READING_TICKS DramTicks(1000u)

// A key is acknowledged on the first read after it is written; 10 ms is four orders of magnitude
// above that, and the three keys of a phase then cost at most 30 ms on a dead chip.
static CONST DramWait SystemControlKeyWait = {"system-control key", 0, DramTicks(10000u),
                                              DRAM_TIMER_STRIDE};
static CONST DramWait MemoryControllerKeyWait = {"memory-controller key", 0, DramTicks(10000u),
                                                 DRAM_TIMER_STRIDE};

VOID StartDramSession(DramSession *Session, UINT32 RegisterBase) {
  Session->RegisterBase = RegisterBase;
  Session->TimerReading = 0;
  Session->ElapsedTicks = 0;
  Session->ClockStarted = FALSE;
  Session->UnmetAttempts = 0;
  Session->GaveUp = 0;
}

static VOID AdvanceDramClock(DramSession *Session, UINT32 Ticks) {
  UINT32 Sum = Session->ElapsedTicks + Ticks;
  Session->ElapsedTicks = Sum < Ticks ? 0xFFFFFFFFu : Sum;
}

// Deltas of the 24-bit counter accumulate, so the clock runs on past the counter's 4.7 s wrap as
// long as two readings lie less than a wrap apart, which the timer stride guarantees.
VOID ReadDramClock(DramSession *Session) {
  Session->UnmetAttempts = 0;
  UINT32 Reading = PortRead32(ACPI_TIMER_PORT);
  UINT32 Previous = Session->TimerReading;
  if (PmTimerVanished(Reading) ||
      (Session->ClockStarted && !PmTimerProgressed(Previous, Previous, Reading))) {
    AdvanceDramClock(Session, ACPI_TIMER_UNTIMED_READING_TICKS);
    return;
  }
  if (Session->ClockStarted) {
    AdvanceDramClock(Session, PmTimerTicks(Previous, Reading));
  }
  Session->TimerReading = Reading;
  Session->ClockStarted = TRUE;
}

static DramWaitResult GiveUp(DramSession *Session, CONST DramWait *Wait) {
  Session->GaveUp = Wait->Name;
  return DRAM_WAIT_GAVE_UP;
}

DramWaitResult DramPoll(DramSession *Session, CONST DramWait *Wait, DramProbe Probe, VOID *Context) {
  if (DramGaveUp(Session)) {
    return DRAM_WAIT_GAVE_UP;
  }
  BOOLEAN Timed = FALSE;
  UINT32 WaitStart = 0;
  UINT32 UntilReading = Wait->TimerStride;
  for (UINT32 Attempts = 1;; Attempts++) {
    if (Probe(Session, Context)) {
      return DRAM_WAIT_MET;
    }
    if (DramGaveUp(Session)) {
      return DRAM_WAIT_GAVE_UP;
    }
    if (Wait->AttemptLimit != 0 && Attempts >= Wait->AttemptLimit) {
      return DRAM_WAIT_EXHAUSTED;
    }
    Session->UnmetAttempts++;
    if (--UntilReading != 0 && Session->UnmetAttempts < DRAM_TIMER_STRIDE) {
      continue;
    }
    UntilReading = Wait->TimerStride;
    ReadDramClock(Session);
    if (!Timed) {
      // The wait's own time runs from its first reading: its bound is the stride's attempts
      // plus the time limit, never less.
      Timed = TRUE;
      WaitStart = Session->ElapsedTicks;
    } else if (Wait->TimeLimitTicks != 0 &&
               Session->ElapsedTicks - WaitStart >= Wait->TimeLimitTicks) {
      return GiveUp(Session, Wait);
    }
    if (Session->ElapsedTicks >= DRAM_PHASE_DEADLINE_TICKS) {
      return GiveUp(Session, Wait);
    }
  }
}

namespace {
struct ChipBitsCondition {
  UINT32 ChipAddress;
  UINT32 Mask;
  UINT32 Match;
  BOOLEAN AnyBit;
  UINT32 Value;
};
}  // namespace

static BOOLEAN ProbeChipBits(DramSession *Session, VOID *Context) {
  ChipBitsCondition *Condition = (ChipBitsCondition *)Context;
  Condition->Value = ReadChipRegister(Session->RegisterBase, Condition->ChipAddress);
  UINT32 Bits = Condition->Value & Condition->Mask;
  return Condition->AnyBit ? Bits != 0 : Bits == Condition->Match;
}

static DramWaitResult WaitForChipCondition(DramSession *Session, CONST DramWait *Wait,
                                           ChipBitsCondition *Condition, UINT32 *Value) {
  Condition->Value = 0;
  DramWaitResult Result = DramPoll(Session, Wait, ProbeChipBits, Condition);
  if (Value != 0) {
    *Value = Condition->Value;
  }
  return Result;
}

DramWaitResult WaitForChipBits(DramSession *Session, CONST DramWait *Wait, UINT32 ChipAddress,
                               UINT32 Mask, UINT32 Match, UINT32 *Value) {
  ChipBitsCondition Condition = {ChipAddress, Mask, Match, FALSE, 0};
  return WaitForChipCondition(Session, Wait, &Condition, Value);
}

DramWaitResult WaitForAnyChipBit(DramSession *Session, CONST DramWait *Wait, UINT32 ChipAddress,
                                 UINT32 Mask, UINT32 *Value) {
  ChipBitsCondition Condition = {ChipAddress, Mask, 0, TRUE, 0};
  return WaitForChipCondition(Session, Wait, &Condition, Value);
}

VOID UnlockSystemControl(DramSession *Session) {
  ScWrite(Session, SC_PROTECTION, SystemControlKey);
  WaitForChipBits(Session, &SystemControlKeyWait, SC_BLOCK + SC_PROTECTION, 0xFFFFFFFFu, 1, 0);
}

VOID UnlockMemoryController(DramSession *Session) {
  McWrite(Session, MC_PROTECTION, MemoryControllerKey);
  WaitForChipBits(Session, &MemoryControllerKeyWait, MC_BLOCK + MC_PROTECTION, 0xFFFFFFFFu, 1, 0);
}

VOID ReportDramGiveUp(CONST DramSession *Session) {
  if (!DramGaveUp(Session)) {
    return;
  }
  QEL_LOG(LOG_ERRORS, "memory: gave up waiting for %s%e",
      Session->GaveUp, EFI_ERROR_CODE | EFI_ERROR_MAJOR,
      EFI_PERIPHERAL_LOCAL_CONSOLE | EFI_P_EC_CONTROLLER_ERROR);
  PeiReportStatusCodeString(EFI_ERROR_CODE | EFI_ERROR_MAJOR,
                            EFI_PERIPHERAL_LOCAL_CONSOLE | EFI_P_EC_CONTROLLER_ERROR,
                            Session->GaveUp);
}

VOID ReportDramSearchFailed(CONST DramSession *Session, CONST CHAR8 *Search) {
  // After a give-up every run fails without the chip being asked: the give-up is the news.
  if (DramGaveUp(Session)) {
    return;
  }
  QEL_LOG(LOG_ERRORS, "memory: %s found no passing setting%e",
      Search, DRAM_SEARCH_FAILED_TYPE, DRAM_SEARCH_FAILED_VALUE);
  PeiReportStatusCodeString(DRAM_SEARCH_FAILED_TYPE, DRAM_SEARCH_FAILED_VALUE, Search);
}

VOID LogDramPath(BOOLEAN Running) {
  QEL_LOG(LOG_PROGRESS, "%s", Running ? "memory: warm, already running" : "memory: cold start");
}
