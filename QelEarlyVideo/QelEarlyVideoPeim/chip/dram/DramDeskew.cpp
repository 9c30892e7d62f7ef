// DeskewDataBits: each folded data bit's window of passing delays, and a skew field per bit that
// moves its window towards the average start.
#include "DramClass20Calibration.h"
#include "../../platform/DebugLog.h"
#include "DramSearchRules.h"

// A rescan follows a scan in which some bit's window was narrower than ten delays. The bit
// sweeps of a scan take most of the phase's time, so the rescans are bounded by the phase
// deadline alone, with a timer reading after each.
static CONST DramWait DeskewRescanWait = {"deskew rescan", 0, 0, 1};

namespace {
struct DeskewScan {
  DelayWindow Windows[DATA_BITS];
  UINT32 LowestSum;  // of the bits that qualify
};
}  // namespace

static CONST DelayScanKind DeskewScanKind = {BitPatternSweep, DESKEW_TEST_LENGTH, FALSE};

static BOOLEAN ScanDataBits(DramSession *Session, VOID *Context) {
  DeskewScan *Scan = (DeskewScan *)Context;
  ScanDelayWindows(Session, &DeskewScanKind, McRead(Session, MC_DELAY) & 0xFFFF, Scan->Windows,
                   DATA_BITS);
  Scan->LowestSum = 0;
  BOOLEAN AllQualify = TRUE;
  for (UINT32 Bit = 0; Bit < DATA_BITS; Bit++) {
    if (DeskewWindowQualifies(&Scan->Windows[Bit])) {
      Scan->LowestSum += Scan->Windows[Bit].Lowest;
    } else {
      AllQualify = FALSE;
    }
  }
  return AllQualify;
}

// When the phase gave up before every bit qualified, the fields are written again with the values
// the sequence gave them before the calibration (0 and 0xFFFFFF: no skew in lane 0, one step
// earlier in lane 1): the deskew of windows the chip never showed would only guess.
VOID DeskewDataBits(DramParameterSet *Set) {
  DramSession *Session = &Set->Session;
  DeskewScan Scan;
  UINT8 Lowest[DATA_BITS];
  UINT32 Average = 0;
  if (DramPoll(Session, &DeskewRescanWait, ScanDataBits, &Scan) == DRAM_WAIT_MET) {
    Average = Scan.LowestSum / DATA_BITS;
    for (UINT32 Bit = 0; Bit < DATA_BITS; Bit++) {
      Lowest[Bit] = Scan.Windows[Bit].Lowest;
    }
  } else {
    for (UINT32 Bit = 0; Bit < DATA_BITS; Bit++) {
      Lowest[Bit] = 0;
    }
  }
  UINT32 Lane0Word;
  UINT32 Lane1Word;
  DeskewWords(Lowest, Average, &Lane0Word, &Lane1Word);
  McWrite(Session, MC_DESKEW_0, Lane0Word);
  McWrite(Session, MC_DESKEW_1, Lane1Word);
  QEL_LOG(LOG_PROGRESS, "memory: deskew average %d, MC 0x80 %8, MC 0x84 %8", Average, Lane0Word,
          Lane1Word);
}
