#include "DramSearchRules.h"

// ---- SearchDelayPhase --------------------------------------------------------------------------

VOID BeginDelayPhaseScan(DelayPhaseScan *Scan, UINT32 Length) {
  Scan->Length = Length;
  Scan->End = Length;
  Scan->Next = 0;
  Scan->Lowest = 0xFF;
  Scan->Highest = 0;
  Scan->FailRun = 0;
  Scan->ExactCount = 0;
  Scan->ExactCentre = 0;
  Scan->Ended = Length == 0;  // a line of length 0 has nothing to scan
}

BOOLEAN DelayPhaseScanGoesOn(CONST DelayPhaseScan *Scan) {
  return !Scan->Ended && Scan->Next < Scan->End;
}

// Past a pass at phase 0 the scan runs beyond the line's end; those indices stand for the
// phases at the start of the line again.
static UINT32 WrapOnce(UINT32 Length, UINT32 Phase) {
  return Phase >= Length ? Phase - Length : Phase;
}

UINT32 DelayPhaseScanValue(CONST DelayPhaseScan *Scan, UINT32 Index) {
  return WrapOnce(Scan->Length, Index);
}

VOID RecordPhaseStatus(DelayPhaseScan *Scan, UINT8 Status) {
  UINT32 Index = Scan->Next;
  Scan->Next = Index + 1;
  if ((Status & MC_PHASE_STATUS_PASS) != MC_PHASE_STATUS_PASS) {
    // Failures count only once a window has begun; two in a row close it.
    if (Scan->Highest != 0 && ++Scan->FailRun == PHASE_FAILURES_TO_STOP) {
      Scan->Ended = TRUE;
    }
    return;
  }
  if (Index == 0) {
    // Phase 0 passing means the window wraps round the line's start: look past the end instead.
    Scan->End += PHASE_ZERO_PASS_SKIP;
    Scan->Next = PHASE_ZERO_PASS_SKIP;
    return;
  }
  if (Status == MC_PHASE_STATUS_PASS &&
      ++Scan->ExactCount == PHASE_EXACT_RESULTS_TO_STOP) {
    Scan->ExactCentre = Index;
    Scan->Ended = TRUE;
    return;
  }
  if (Index < Scan->Lowest) {
    Scan->Lowest = Index;
  }
  if (Index > Scan->Highest) {
    Scan->Highest = Index;
  }
  Scan->FailRun = 0;
}

BOOLEAN DelayPhaseCentre(CONST DelayPhaseScan *Scan, UINT32 *Centre) {
  UINT32 Found;
  if (Scan->ExactCount == PHASE_EXACT_RESULTS_TO_STOP) {
    Found = Scan->ExactCentre;
  } else if (Scan->Highest == 0) {
    return FALSE;
  } else {
    Found = (Scan->Lowest + Scan->Highest) / 2;
  }
  *Centre = WrapOnce(Scan->Length, Found);
  return TRUE;
}

static UINT32 StepPhase(UINT32 Length, UINT32 Phase) {
  return Phase + 1 == Length ? 0 : Phase + 1;
}

// A quarter of the line past phase A, then moved onto a phase whose low three bits are 111 (at
// most five steps on), or, from a phase with bit 3 set, at least five steps on and out of that
// block of eight. Each loop ends: the first within five steps, the second at the latest where
// the phase wraps to 0 or leaves the block past the line's end.
UINT32 PhaseBForMode0(UINT32 Length, UINT32 Centre) {
  UINT32 Phase = WrapOnce(Length, Length / 4 + Centre);
  UINT32 Steps = 0;
  if ((Phase & 0x08) == 0) {
    while ((Phase & 0x07) != 0x07 && Steps < 5) {
      Phase = StepPhase(Length, Phase);
      Steps++;
    }
  } else {
    while ((Phase & 0x08) != 0 || Steps < 5) {
      Phase = StepPhase(Length, Phase);
      Steps++;
    }
  }
  return Phase;
}

UINT32 PhaseBForMode1(UINT32 Length, UINT32 Centre) {
  return WrapOnce(Length, Length / 4 + 5 + Centre);
}

// ---- SearchPhaseOffset -------------------------------------------------------------------------

UINT32 PhaseMeasurementValue(UINT32 Reading) {
  UINT32 Low = Reading & 0xFFFF;
  return Low == 0xFFFF ? Reading >> 16 : Low;
}

// ---- SearchLaneSetting -------------------------------------------------------------------------

VOID EmptyDelayWindow(DelayWindow *Window) {
  Window->Lowest = 0xFF;
  Window->Highest = 0;
}

VOID ExtendDelayWindow(DelayWindow *Window, UINT32 Delay) {
  if (Delay < Window->Lowest) {
    Window->Lowest = (UINT8)Delay;
  }
  if (Delay > Window->Highest) {
    Window->Highest = (UINT8)Delay;
  }
}

BOOLEAN DelayWindowEmpty(CONST DelayWindow *Window) { return Window->Lowest > Window->Highest; }

BOOLEAN DelayWindowAtLeast(CONST DelayWindow *Window, UINT32 Width) {
  return !DelayWindowEmpty(Window) && (UINT32)Window->Highest - Window->Lowest >= Width;
}

VOID ClearLaneSettingMap(LaneSettingMap *Map) {
  for (UINT32 Lane = 0; Lane < LANES; Lane++) {
    for (UINT32 Delay = 0; Delay < LANE_DELAYS; Delay++) {
      Map->Passed[Lane][Delay] = 0;
    }
  }
  for (UINT32 Setting = 0; Setting < LANE_SETTINGS; Setting++) {
    for (UINT32 Lane = 0; Lane < LANES; Lane++) {
      EmptyDelayWindow(&Map->Windows[Setting][Lane]);
    }
  }
}

UINT32 LaneWindowMargin(CONST LaneSettingMap *Map, UINT32 Lane, CONST DelayWindow *Window) {
  UINT32 Left = 0;
  for (UINT32 Delay = Window->Lowest; Delay > 0 && Map->Passed[Lane][Delay] != 0; Delay--) {
    Left++;
  }
  UINT32 Right = 0;
  for (UINT32 Delay = Window->Highest; Delay < LANE_DELAYS && Map->Passed[Lane][Delay] != 0;
       Delay++) {
    Right++;
  }
  return Left < Right ? Left : Right;
}

// Wider windows win; up to setting 20 a wider one is enough, above it it must be wider by two,
// and a window with a better margin takes over while the best margin is still small. Wfull is
// the width of the last fully accepted window: windows far narrower than it are not considered.
LaneSettingChoice ChooseLaneSetting(CONST LaneSettingMap *Map) {
  UINT32 FullWidth = 0;
  UINT32 BestWidth = 0;
  UINT32 BestMargin = 0;
  LaneSettingChoice Best = {0, 0};
  for (UINT32 Setting = 0; Setting < LANE_SETTINGS; Setting++) {
    for (UINT32 Lane = 0; Lane < LANES; Lane++) {
      CONST DelayWindow *Window = &Map->Windows[Setting][Lane];
      if (DelayWindowEmpty(Window)) {
        continue;
      }
      UINT32 Width = (UINT32)Window->Highest - Window->Lowest;
      if (Width + 2 < FullWidth) {
        continue;
      }
      UINT32 Margin = LaneWindowMargin(Map, Lane, Window);
      BOOLEAN Full;
      if (Width > BestWidth && Margin >= BestMargin &&
          Setting <= LANE_SETTING_WITHOUT_PENALTY_LIMIT) {
        Full = TRUE;
      } else if (Width > BestWidth + 1) {
        if (Margin < BestMargin) {
          continue;
        }
        Full = TRUE;
      } else if (Margin > BestMargin && BestMargin < LANE_MARGIN_WORTH_CHASING) {
        Full = Width > FullWidth;
      } else {
        continue;
      }
      if (Full) {
        FullWidth = Width;
      }
      Best.Setting = Setting;
      Best.Lane = Lane;
      BestWidth = Width;
      BestMargin = Margin;
    }
  }
  return Best;
}

// ---- DeskewDataBits ----------------------------------------------------------------------------

BOOLEAN DeskewWindowQualifies(CONST DelayWindow *Window) {
  return DelayWindowAtLeast(Window, DESKEW_MINIMUM_WIDTH);
}

// The skew moves a bit's window towards the average start by 19/32 of the distance, within
// what three bits hold; lane 1 sits one step earlier than lane 0.
UINT32 DeskewField(UINT32 Average, UINT32 Lowest, UINT32 Bit) {
  UINT32 Distance = Average >= Lowest ? Average - Lowest : Lowest - Average;
  INT32 Skew = (INT32)((Distance * 19) / 32);
  if (Average < Lowest) {
    Skew = -Skew;
  }
  if (Bit >= 8) {
    Skew -= 1;
  }
  if (Skew < -4) {
    Skew = -4;
  }
  if (Skew > 3) {
    Skew = 3;
  }
  return (UINT32)Skew & 0x7;
}

VOID DeskewWords(CONST UINT8 Lowest[DATA_BITS], UINT32 Average, UINT32 *Lane0Word,
                 UINT32 *Lane1Word) {
  *Lane0Word = 0;
  *Lane1Word = 0;
  for (UINT32 Bit = 0; Bit < DATA_BITS; Bit++) {
    UINT32 Field = DeskewField(Average, Lowest[Bit], Bit) << (3 * (Bit % 8));
    if (Bit < 8) {
      *Lane0Word |= Field;
    } else {
      *Lane1Word |= Field;
    }
  }
}

// ---- CalibrateDataPath -------------------------------------------------------------------------

BOOLEAN CentringWindowQualifies(CONST DelayWindow *Window) {
  return DelayWindowAtLeast(Window, CENTRING_MINIMUM_WIDTH);
}

UINT32 CentredDelay(CONST DelayWindow *Window) {
  return ((UINT32)Window->Lowest + Window->Highest + 1) / 2;
}

// ---- SelectDelayGroup --------------------------------------------------------------------------

// Group 1 must work from its first sub-setting, and then wins when it has more working
// sub-settings or group 0 does not work from its first.
BOOLEAN DelayGroupOneWins(DelayGroupResult Group0, DelayGroupResult Group1) {
  return Group1.FirstPassing == 0 &&
         (Group0.PassCount < Group1.PassCount || Group0.FirstPassing != 0);
}
