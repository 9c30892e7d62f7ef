// SelectDelayGroup: which of the two delay groups of MC 0x18 bits 0-4 the data path runs with.
#include "DramClass20Calibration.h"
#include "../../platform/DebugLog.h"
#include "DramSearchRules.h"

static DelayGroupResult TryDelayGroup(DramSession *Session, UINT32 Base, UINT32 Group) {
  DelayGroupResult Result = {0xFF, 0};
  for (UINT32 SubSetting = 0; SubSetting < DELAY_SUB_SETTINGS; SubSetting++) {
    McWrite(Session, MC_LANE_CONTROL,
            Base | (Group != 0 ? MC_LANE_CONTROL_DELAY_GROUP : 0) | SubSetting);
    McWrite(Session, MC_TEST_CONTROL, 0);
    McWrite(Session, MC_TEST_LENGTH, DELAY_GROUP_TEST_LENGTH);
    if (QuickPatternSweep(Session) == 1) {
      Result.PassCount++;
      if (SubSetting < Result.FirstPassing) {
        Result.FirstPassing = SubSetting;
      }
    }
  }
  return Result;
}

// Sub-setting bits 0-3 end as 0 whichever group wins.
VOID SelectDelayGroup(DramParameterSet *Set) {
  DramSession *Session = &Set->Session;
  UINT32 Base = McRead(Session, MC_LANE_CONTROL) & ~DELAY_GROUP_BITS;
  DelayGroupResult Group0 = TryDelayGroup(Session, Base, 0);
  DelayGroupResult Group1 = TryDelayGroup(Session, Base, 1);
  BOOLEAN GroupOne = DelayGroupOneWins(Group0, Group1);
  McWrite(Session, MC_LANE_CONTROL, GroupOne ? Base | MC_LANE_CONTROL_DELAY_GROUP : Base);
  QEL_LOG(LOG_PROGRESS, "memory: delay group %d (passes %d and %d)", GroupOne ? 1u : 0u,
          Group0.PassCount, Group1.PassCount);
}
