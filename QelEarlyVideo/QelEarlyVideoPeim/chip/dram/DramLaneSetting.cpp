// SearchLaneSetting: for each lane setting and lane, the window of data delays at which the
// quick sweep passes; the setting with the widest, best-margined window is kept.
#include "../../platform/PciConfig.h"
#include "../../platform/DebugLog.h"
#include "DramClass20Calibration.h"
#include "DramSearchRules.h"

static UINT32 LaneControlWord(UINT32 Lane, UINT32 Setting, UINT32 Low) {
  return (Lane != 0 ? MC_LANE_CONTROL_LANE_SELECT : 0) | (Setting << MC_LANE_CONTROL_SETTING_SHIFT) |
         Low;
}

// One lane at one setting: delays from 0 up until five passes are followed by a failure. A
// failure before that empties the window again, so a window is always a run of passes. Returns
// the passes counted (a pass at delay 0 ends the scan and counts nothing).
static UINT32 ScanLaneDelays(DramParameterSet *Set, LaneSettingMap *Map, UINT32 Setting,
                             UINT32 Lane, UINT32 Low68) {
  DramSession *Session = &Set->Session;
  DelayWindow *Window = &Map->Windows[Setting][Lane];
  UINT32 Passes = 0;
  for (UINT32 Delay = 0; Delay < LANE_DELAYS; Delay++) {
    McWrite(Session, MC_DELAY, BothLaneDelays(Delay, Low68));
    McWrite(Session, MC_TEST_CONTROL, 0);
    McWrite(Session, MC_TEST_LENGTH, LANE_SETTING_TEST_LENGTH);
    if (QuickPatternSweep(Session) == 1) {
      if (Delay == 0) {
        break;
      }
      Passes++;
      Map->Passed[Lane][Delay] = 1;
      ExtendDelayWindow(Window, Delay);
    } else if (Passes >= LANE_SETTING_PASSES_TO_STOP) {
      break;
    } else {
      EmptyDelayWindow(Window);
    }
  }
  return Passes;
}

// The map (2 x 76 flags and 64 windows, 280 bytes) lives on this frame for the search only.
VOID SearchLaneSetting(DramParameterSet *Set) {
  DramSession *Session = &Set->Session;
  UINT32 Low18 = McRead(Session, MC_LANE_CONTROL) & 0xFFFF;
  McWrite(Session, MC_LANE_CONTROL, Low18);
  UINT32 Low68 = McRead(Session, MC_DELAY) & 0xFFFF;
  LaneSettingMap Map;
  ClearLaneSettingMap(&Map);
  UINT32 Setting = 0;
  while (Setting < LANE_SETTINGS) {
    UINT32 Passes = 0;
    for (UINT32 Lane = 0; Lane < LANES; Lane++) {
      McWrite(Session, MC_LANE_CONTROL, LaneControlWord(Lane, Setting, Low18));
      DelayMicroseconds(10);
      Passes += ScanLaneDelays(Set, &Map, Setting, Lane, Low68);
    }
    // A setting at which neither lane passed anywhere makes its neighbour not worth trying.
    Setting += Passes == 0 ? 2 : 1;
  }
  LaneSettingChoice Choice = ChooseLaneSetting(&Map);
  QEL_LOG(LOG_PROGRESS, "memory: lane-setting search chose lane %d, setting %d", Choice.Lane,
          Choice.Setting);
  McWrite(Session, MC_LANE_CONTROL, LaneControlWord(Choice.Lane, Choice.Setting, Low18));
  DelayMicroseconds(10);
  McWrite(Session, MC_REFRESH, LANE_SETTING_REFRESH);
}
