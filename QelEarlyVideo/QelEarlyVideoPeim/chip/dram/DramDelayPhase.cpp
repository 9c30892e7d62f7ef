// SearchDelayPhase: phase A is the middle of the window of phases whose status byte passes,
// phase B follows from it by the mode's rule.
#include "../../platform/PciConfig.h"
#include "DramClass20Calibration.h"
#include "DramSearchRules.h"

// A delay line that shows no passing phase is reset and scanned again. One scan and reset take
// well under a millisecond of chip accesses, and a line that locks does so after its first reset;
// 100 ms of rescans (a hundred or more) is far beyond that and small beside the phase deadline.
static CONST DramWait DelayLineRescanWait = {"delay-line rescan", 0, DramTicks(100000u), 1};

VOID PulsePhaseChange(CONST DramSession *Session) {
  McWrite(Session, MC_LANE_CONTROL, LANE_CONTROL_RUNNING | MC_LANE_CONTROL_PHASE_PULSE);
  McWrite(Session, MC_LANE_CONTROL, LANE_CONTROL_RUNNING);
}

namespace {
struct DelayPhaseSearch {
  UINT32 Length;
  UINT32 Centre;
};
}  // namespace

static UINT8 PhaseStatusAt(CONST DramSession *Session, UINT32 Phase) {
  McWrite(Session, MC_LANE_CONTROL, LANE_CONTROL_RUNNING | MC_LANE_CONTROL_PHASE_PULSE);
  McWrite(Session, MC_DELAY, Phase);
  McRead(Session, MC_PROTECTION);
  McWrite(Session, MC_LANE_CONTROL, LANE_CONTROL_RUNNING);
  McRead(Session, MC_PROTECTION);
  McRead(Session, MC_PROTECTION);
  return (UINT8)(McRead(Session, MC_PHASE_STATUS) >> MC_PHASE_STATUS_SHIFT);
}

static VOID ResetDelayLine(CONST DramSession *Session) {
  UINT32 Control = McRead(Session, MC_DELAY_LINE) & DELAY_LINE_BELOW_ENABLE;
  McWrite(Session, MC_DELAY_LINE, Control);
  McWrite(Session, MC_DELAY, 0);
  DelayMicroseconds(10);
  McWrite(Session, MC_DELAY_LINE, Control | MC_DELAY_LINE_ENABLE);
  DelayMicroseconds(10);
}

// One scan of the line; without a passing phase the line is reset for the next one.
static BOOLEAN ScanDelayLine(DramSession *Session, VOID *Context) {
  DelayPhaseSearch *Search = (DelayPhaseSearch *)Context;
  DelayPhaseScan Scan;
  BeginDelayPhaseScan(&Scan, Search->Length);
  while (DelayPhaseScanGoesOn(&Scan)) {
    RecordPhaseStatus(&Scan, PhaseStatusAt(Session, DelayPhaseScanValue(&Scan, Scan.Next)));
  }
  if (DelayPhaseCentre(&Scan, &Search->Centre)) {
    return TRUE;
  }
  ResetDelayLine(Session);
  return FALSE;
}

// A line that never shows a passing phase gives the phase up; the search then goes on with
// phase A at 0 so that the sequence ends as it always does.
UINT32 SearchDelayPhase(DramParameterSet *Set, UINT32 Mode) {
  DramSession *Session = &Set->Session;
  DelayPhaseSearch Search = {McRead(Session, MC_DELAY_LINE) & MC_DELAY_LINE_LENGTH, 0};
  if (DramPoll(Session, &DelayLineRescanWait, ScanDelayLine, &Search) != DRAM_WAIT_MET) {
    Search.Centre = 0;
  }
  UINT32 PhaseB = Mode == 1 ? PhaseBForMode1(Search.Length, Search.Centre)
                            : PhaseBForMode0(Search.Length, Search.Centre);
  UINT32 Word = ((PhaseB & 0xFF) << MC_DELAY_PHASE_B_SHIFT) | (Search.Centre & MC_DELAY_PHASE_A);
  McWrite(Session, MC_DELAY, Word);
  McRead(Session, MC_PROTECTION);
  PulsePhaseChange(Session);
  return Word;
}
