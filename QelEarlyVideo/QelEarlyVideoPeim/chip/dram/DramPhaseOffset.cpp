// SearchPhaseOffset: on controllers that keep MC 0x04 bit 10, every phase-offset field gets its
// own phase search and a measured score; the best-scoring field and its phases are kept.
#include "DramClass20Calibration.h"
#include "../../platform/DebugLog.h"
#include "DramSearchRules.h"

// The measurement finishes within microseconds of its start; 10 ms is three orders of magnitude
// above that, and it is read in strides like every register poll.
static CONST DramWait PhaseMeasurementWait = {"phase-offset measurement", 0, DramTicks(10000u),
                                              DRAM_TIMER_STRIDE};

#define MEASURE_SELECT 0x00200130u  // MC 0x18: the measurement's drive bits beside the running value
#define MEASURE_START 0x10000000u   // ORed in to start it
#define MEASURE_STEP_SHIFT 16       // k = 1-4 in bits 16-19
#define PHASE_OFFSET_FIELD_FLIP 0x1000u
#define PHASE_OFFSET_SEARCH_POWER 0x20u  // MC 0x34 during the search

// The score of the phase-offset field now set: the average of up to four measurements, cut short
// after a value below 0xF000 (the average still divides by four). FALSE when the measurement
// never finished and the phase gave up.
static BOOLEAN MeasurePhaseOffset(DramSession *Session, UINT32 *Score) {
  UINT32 Sum = 0;
  for (UINT32 Step = 1; Step <= PHASE_OFFSET_MEASUREMENTS; Step++) {
    McWrite(Session, MC_LANE_CONTROL, (Step << MEASURE_STEP_SHIFT) | MEASURE_SELECT);
    McRead(Session, MC_PROTECTION);
    McWrite(Session, MC_LANE_CONTROL, (Step << MEASURE_STEP_SHIFT) | MEASURE_SELECT | MEASURE_START);
    if (WaitForAnyChipBit(Session, &PhaseMeasurementWait, MC_BLOCK + MC_DESKEW_0,
                          MC_DESKEW_0_MEASURED, 0) != DRAM_WAIT_MET) {
      return FALSE;
    }
    UINT32 Value = PhaseMeasurementValue(McRead(Session, MC_MEASUREMENT));
    Sum += Value;
    if (Value < PHASE_MEASUREMENT_SHORT) {
      break;
    }
  }
  *Score = Sum / PHASE_OFFSET_MEASUREMENTS;
  return TRUE;
}

// With no score above 0 nothing was learnt about the offset: the field goes back to 0, where the
// sequence had it before the search, with the phases the search found at that field (the last
// ones found when the search ended before reaching it). Any other choice would pick a setting
// that no measurement favoured.
VOID SearchPhaseOffset(DramParameterSet *Set) {
  DramSession *Session = &Set->Session;
  McWrite(Session, MC_POWER_CONTROL, PHASE_OFFSET_SEARCH_POWER);
  UINT32 Base = McRead(Session, MC_INTERFACE) | MC_INTERFACE_OFFSET_ENABLE;
  UINT32 BestScore = 0;
  UINT32 BestField = 0;
  UINT32 BestWord = 0;
  UINT32 FieldZeroWord = 0;
  BOOLEAN FieldZeroSeen = FALSE;
  UINT32 LastWord = 0;
  for (UINT32 Index = 0; Index < PHASE_OFFSET_SETTINGS; Index++) {
    McWrite(Session, MC_LANE_CONTROL, LANE_CONTROL_RUNNING | MC_LANE_CONTROL_PHASE_PULSE);
    McWrite(Session, MC_INTERFACE,
            ((Index << MC_INTERFACE_OFFSET_SHIFT) | Base) ^ PHASE_OFFSET_FIELD_FLIP);
    McRead(Session, MC_PROTECTION);
    LastWord = SearchDelayPhase(Set, 1);
    if (PhaseOffsetField(Index) == 0) {
      FieldZeroWord = LastWord;
      FieldZeroSeen = TRUE;
    }
    UINT32 Score = 0;
    if (!MeasurePhaseOffset(Session, &Score)) {
      break;
    }
    if (Score > BestScore) {
      BestScore = Score;
      BestField = PhaseOffsetField(Index);
      BestWord = LastWord;
    }
    if (BestScore > PHASE_OFFSET_GOOD_SCORE && Index >= PHASE_OFFSET_LAST_EARLY_STOP_INDEX) {
      break;
    }
  }
  if (BestScore == 0) {
    BestField = 0;
    BestWord = FieldZeroSeen ? FieldZeroWord : LastWord;
    ReportDramSearchFailed(Session, "phase-offset search");
  }
  QEL_LOG(LOG_PROGRESS, "memory: phase-offset search chose field %d, score %d, MC 0x68 %8", BestField,
          BestScore, BestWord);
  McWrite(Session, MC_INTERFACE, (BestField << MC_INTERFACE_OFFSET_SHIFT) | Base);
  McWrite(Session, MC_DELAY, BestWord);
  McRead(Session, MC_PROTECTION);
  PulsePhaseChange(Session);
}
