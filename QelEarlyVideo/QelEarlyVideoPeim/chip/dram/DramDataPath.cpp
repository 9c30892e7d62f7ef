// CalibrateDataPath: lane setting, per-bit deskew, both lane delays centred in their windows,
// then the delay group.
#include "DramClass20Calibration.h"
#include "../../platform/DebugLog.h"
#include "DramSearchRules.h"

// A rescan follows a scan in which a lane's window was missing or narrower than ten delays. Like
// the deskew's, its lane sweeps dominate the phase's time: bounded by the phase deadline alone,
// with a timer reading after each scan.
static CONST DramWait LaneDelayCentringWait = {"lane-delay centring", 0, 0, 1};

namespace {
struct CentringScan {
  UINT32 Low;  // the phases in MC 0x68 bits 0-15, kept
  DelayWindow Lanes[LANES];
  BOOLEAN Scanned;
};
}  // namespace

static CONST DelayScanKind CentringScanKind = {LanePatternSweep, CENTRING_TEST_LENGTH, TRUE};

static BOOLEAN ScanLaneWindows(DramSession *Session, VOID *Context) {
  CentringScan *Scan = (CentringScan *)Context;
  Scan->Low = McRead(Session, MC_DELAY) & 0xFFFF;
  Scan->Scanned = TRUE;
  ScanDelayWindows(Session, &CentringScanKind, Scan->Low, Scan->Lanes, LANES);
  return CentringWindowQualifies(&Scan->Lanes[0]) && CentringWindowQualifies(&Scan->Lanes[1]);
}

// After a give-up a lane is centred on whatever window the last scan found, and a lane that
// found none is set to the middle of the delay range: the chip gave nothing better to go by.
static UINT32 CentreOf(CONST DelayWindow *Window) {
  return DelayWindowEmpty(Window) ? LANE_DELAYS / 2 : CentredDelay(Window);
}

VOID CentreLaneDelays(DramParameterSet *Set) {
  DramSession *Session = &Set->Session;
  CentringScan Scan;
  Scan.Scanned = FALSE;
  EmptyDelayWindow(&Scan.Lanes[0]);
  EmptyDelayWindow(&Scan.Lanes[1]);
  DramPoll(Session, &LaneDelayCentringWait, ScanLaneWindows, &Scan);
  if (!Scan.Scanned) {
    Scan.Low = McRead(Session, MC_DELAY) & 0xFFFF;  // the phase gave up before this search
  }
  McWrite(Session, MC_DELAY,
          (CentreOf(&Scan.Lanes[1]) << MC_DELAY_LANE1_SHIFT) |
              (CentreOf(&Scan.Lanes[0]) << MC_DELAY_LANE0_SHIFT) | Scan.Low);
  QEL_LOG(LOG_PROGRESS, "memory: lane-delay centring chose %d (passing %d-%d), %d (passing %d-%d)",
          CentreOf(&Scan.Lanes[0]), Scan.Lanes[0].Lowest, Scan.Lanes[0].Highest,
          CentreOf(&Scan.Lanes[1]), Scan.Lanes[1].Lowest, Scan.Lanes[1].Highest);
  if (DelayWindowEmpty(&Scan.Lanes[0]) || DelayWindowEmpty(&Scan.Lanes[1])) {
    ReportDramSearchFailed(Session, "lane-delay centring");
  }
}

VOID CalibrateDataPath(DramParameterSet *Set) {
  SearchLaneSetting(Set);
  DeskewDataBits(Set);
  CentreLaneDelays(Set);
  SelectDelayGroup(Set);
}
