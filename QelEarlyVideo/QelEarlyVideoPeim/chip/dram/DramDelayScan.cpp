// The scan that the deskew and the lane-delay centring share: both lane delays moved together
// over 0-75, a pattern sweep at each, and one window per bit of the sweep's pass mask.
#include "DramClass20Calibration.h"

VOID ScanDelayWindows(DramSession *Session, CONST DelayScanKind *Kind, UINT32 Low,
                      DelayWindow *Windows, UINT32 WindowCount) {
  for (UINT32 Index = 0; Index < WindowCount; Index++) {
    EmptyDelayWindow(&Windows[Index]);
  }
  UINT32 Passes = 0;
  for (UINT32 Delay = 0; Delay < LANE_DELAYS; Delay++) {
    McWrite(Session, MC_DELAY, BothLaneDelays(Delay, Low));
    if (Kind->ReadBack) {
      McRead(Session, MC_PROTECTION);
    }
    McWrite(Session, MC_TEST_LENGTH, Kind->TestLength);
    UINT32 Passed = Kind->Sweep(Session);
    if (Passed == 0) {
      // The windows have closed once enough delays have passed.
      if (Passes >= DELAY_SCAN_PASSES_TO_STOP) {
        break;
      }
      continue;
    }
    for (UINT32 Index = 0; Index < WindowCount; Index++) {
      if ((Passed & (1u << Index)) != 0) {
        ExtendDelayWindow(&Windows[Index], Delay);
      }
    }
    Passes++;
  }
}
