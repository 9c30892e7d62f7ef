// The decision rules of the revision-0x20 class's timing calibration, apart from the chip: each
// search feeds what the chip answered into these and writes what they decide. Kept free of
// register accesses so that every rule can be checked on its own numbers.
#pragma once

#include "../../qelpi/QelPiBase.h"
#include "../ChipRegisters.h"

// ---- SearchDelayPhase: the phase scan over the delay line -------------------------------------

#define PHASE_EXACT_RESULTS_TO_STOP 3
#define PHASE_FAILURES_TO_STOP 2
#define PHASE_ZERO_PASS_SKIP 16  // a pass at phase 0 skips ahead and lengthens the scan as much

struct DelayPhaseScan {
  UINT32 Length;  // N, the delay-line scan length
  UINT32 End;     // the index the scan runs up to (N, or N + 16 after a pass at 0)
  UINT32 Next;    // the index to try next
  UINT32 Lowest;
  UINT32 Highest;
  UINT32 FailRun;
  UINT32 ExactCount;
  UINT32 ExactCentre;  // the index of the third exact result, once there is one
  BOOLEAN Ended;
};

VOID BeginDelayPhaseScan(DelayPhaseScan *Scan, UINT32 Length);
// Whether the scan has another index to try (Scan->Next).
BOOLEAN DelayPhaseScanGoesOn(CONST DelayPhaseScan *Scan);
// The value of the delay word for scan index I: the index wraps once past the line's length.
UINT32 DelayPhaseScanValue(CONST DelayPhaseScan *Scan, UINT32 Index);
// Takes the status byte the chip showed at Scan->Next and advances the scan.
VOID RecordPhaseStatus(DelayPhaseScan *Scan, UINT8 Status);
// The centre phase (phase A) the scan found, below the line's length; FALSE when no phase passed.
BOOLEAN DelayPhaseCentre(CONST DelayPhaseScan *Scan, UINT32 *Centre);

// Phase B of each mode, from phase A (Centre < Length).
UINT32 PhaseBForMode0(UINT32 Length, UINT32 Centre);
UINT32 PhaseBForMode1(UINT32 Length, UINT32 Centre);

// ---- SearchPhaseOffset: one measured score per phase-offset field -----------------------------

#define PHASE_OFFSET_SETTINGS 32
#define PHASE_OFFSET_MEASUREMENTS 4
#define PHASE_OFFSET_GOOD_SCORE 64000  // a score above this ends the search once field 31 is seen
#define PHASE_OFFSET_LAST_EARLY_STOP_INDEX 15
#define PHASE_MEASUREMENT_SHORT 0xF000  // a measurement below this ends the setting's measuring

// The field value the loop index I puts into MC 0x60 bits 8-12: 16, 17, ..., 31, 0, ..., 15.
constexpr UINT32 PhaseOffsetField(UINT32 Index) { return Index ^ 0x10; }
// The 16-bit value of one MC 0x8C reading: the upper half when the lower one reads all ones.
UINT32 PhaseMeasurementValue(UINT32 Reading);

// ---- SearchLaneSetting: lane settings x delays, pass map and windows --------------------------

#define LANE_DELAYS 76  // data delays 0-75
#define LANE_SETTINGS 32
#define LANES 2
#define LANE_SETTING_PASSES_TO_STOP 5
#define LANE_SETTING_WITHOUT_PENALTY_LIMIT 20  // above it a window must do better to replace
#define LANE_MARGIN_WORTH_CHASING 8

struct DelayWindow {
  UINT8 Lowest;   // 0xFF while empty
  UINT8 Highest;  // 0 while empty
};

struct LaneSettingMap {
  UINT8 Passed[LANES][LANE_DELAYS];  // set once a delay passed at any setting, never cleared
  DelayWindow Windows[LANE_SETTINGS][LANES];
};

struct LaneSettingChoice {
  UINT32 Setting;
  UINT32 Lane;
};

VOID EmptyDelayWindow(DelayWindow *Window);
VOID ExtendDelayWindow(DelayWindow *Window, UINT32 Delay);
BOOLEAN DelayWindowEmpty(CONST DelayWindow *Window);
// Whether a window is not empty and its highest delay lies at least Width above its lowest: the
// one rule by which every calibration judges a window wide enough to use.
BOOLEAN DelayWindowAtLeast(CONST DelayWindow *Window, UINT32 Width);
VOID ClearLaneSettingMap(LaneSettingMap *Map);
// The safety margin of a window: consecutive passing delays of its lane at its edges, the
// smaller side; delay 0 never counts.
UINT32 LaneWindowMargin(CONST LaneSettingMap *Map, UINT32 Lane, CONST DelayWindow *Window);
// The lane setting and selector the search ends with (0, 0 when no window was found).
LaneSettingChoice ChooseLaneSetting(CONST LaneSettingMap *Map);

// ---- DeskewDataBits: per-bit windows to 3-bit skew fields -------------------------------------

#define DATA_BITS 16  // folded data bits: 0-7 lane 0, 8-15 lane 1
#define DESKEW_MINIMUM_WIDTH 10

// Whether a data bit's window counts towards the average.
BOOLEAN DeskewWindowQualifies(CONST DelayWindow *Window);
// The 3-bit two's-complement skew field of a bit whose window starts at Lowest.
UINT32 DeskewField(UINT32 Average, UINT32 Lowest, UINT32 Bit);
// MC 0x80 (bits 0-7) and MC 0x84 (bits 8-15) for the given lowest passing delays.
VOID DeskewWords(CONST UINT8 Lowest[DATA_BITS], UINT32 Average, UINT32 *Lane0Word,
                 UINT32 *Lane1Word);

// ---- CalibrateDataPath: centring the two lane delays ------------------------------------------

#define CENTRING_MINIMUM_WIDTH 10

BOOLEAN CentringWindowQualifies(CONST DelayWindow *Window);
// The upper midpoint of a window.
UINT32 CentredDelay(CONST DelayWindow *Window);

// ---- SelectDelayGroup -------------------------------------------------------------------------

#define DELAY_SUB_SETTINGS 16

struct DelayGroupResult {
  UINT32 FirstPassing;  // 0xFF when no sub-setting passed
  UINT32 PassCount;
};

// TRUE when group 1 wins over group 0.
BOOLEAN DelayGroupOneWins(DelayGroupResult Group0, DelayGroupResult Group1);
