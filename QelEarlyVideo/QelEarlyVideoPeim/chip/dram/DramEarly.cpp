// Memory start-up for chips of revision below 0x20.
#include "DramEarly.h"

#include "../../platform/BuildSettings.h"
#include "../../platform/DebugLog.h"
#include "../../platform/PciConfig.h"
#include "DramInit.h"
#include "DramSearchRules.h"
#include "DramTestEngine.h"

// A scan of 100 settings takes well under a second on a chip that answers, and a chip whose eye
// is usable gives a window of 10 at the first scan or, with soft edges, the next; two seconds of
// repeated scans is many scans more than that. The timer is read after every scan, which a working
// chip that needs no repeat never reaches.
static CONST DramWait EarlyCalibrationWait = {"early delay calibration", 0, DramTicks(2000000u),
                                              1};
// The early key is read back on the first read after it is written, like the other classes'
// keys, and has their bound: 10 ms, four orders of magnitude above that.
static CONST DramWait EarlyAccessKeyWait = {"early access key", 0, DramTicks(10000u),
                                            DRAM_TIMER_STRIDE};

#define EARLY_HANDSHAKE_OWN_REVISION 0x10  // below: the flags sit in the memory-controller block
#define EARLY_DELAY_SETTINGS 100u
#define EARLY_WINDOW_MINIMUM 10u
#define EARLY_PASSES_BEFORE_STOP 10u

static UINT32 AllFourBytes(UINT32 Byte) { return Byte * 0x01010101u; }

VOID InitDramEarly(VideoDeviceContext *Context) {
  DramSession Session;
  StartDramSession(&Session, Context->RegisterBase);
  BOOLEAN Running = ChipMemoryRunning();
  LogDramPath(Running);
  if (!Running) {
    McWrite(&Session, MC_EARLY_KEY, EarlyAccessKey);
    WaitForChipBits(&Session, &EarlyAccessKeyWait, MC_BLOCK + MC_EARLY_KEY, 0xFFFFFFFFu,
                    EarlyAccessKey, 0);
    PlayEarlyDramTable(Session.RegisterBase, EarlyDramTable);
    if (McRead(&Session, MC_CLOCK_SETTING) == MC_CLOCK_SETTING_EARLY_CALIBRATE) {
      CalibrateEarlyDelay(&Session);
    }
    UINT32 Handshake = Context->Revision < EARLY_HANDSHAKE_OWN_REVISION ? MC_BLOCK + MC_EARLY_HANDSHAKE
                                                                        : SC_BLOCK + SC_HANDSHAKE;
    WriteChipRegister(Session.RegisterBase, Handshake,
                      ReadChipRegister(Session.RegisterBase, Handshake) | SC_HANDSHAKE_DRAM_DONE);
  }
  EndDramPhase(&Session);
}

// Written without any read-back: the table is the chip's own start-up order.
VOID PlayEarlyDramTable(UINT32 RegisterBase, CONST EarlyDramEntry *Table) {
  for (; Table->Register != EARLY_TABLE_END; Table++) {
    if (Table->Register == EARLY_TABLE_DELAY) {
      for (UINT32 Repeat = 0; Repeat < EARLY_TABLE_DELAY_REPEATS; Repeat++) {
        DelayMicroseconds(Table->Value);
      }
      continue;
    }
    McWrite(RegisterBase, Table->Register, Table->Value);
  }
}

// One scan over the delay settings; TRUE when its passing window is wide enough to use.
static BOOLEAN ScanEarlyDelay(DramSession *Session, VOID *Context) {
  DelayWindow *Window = (DelayWindow *)Context;
  McWrite(Session, MC_TEST_LENGTH, 0x3FFFu);
  EmptyDelayWindow(Window);
  UINT32 Passes = 0;
  for (UINT32 Setting = 0; Setting < EARLY_DELAY_SETTINGS; Setting++) {
    McWrite(Session, MC_DELAY, AllFourBytes(Setting));
    if (EarlyPatternSweep(Session) == 1) {
      ExtendDelayWindow(Window, Setting);
      Passes++;
    } else if (Passes >= EARLY_PASSES_BEFORE_STOP) {
      break;
    }
  }
  return DelayWindowAtLeast(Window, EARLY_WINDOW_MINIMUM);
}

// Seven sixteenths into the passing window, not its middle. When the scans give up without a
// usable window, a window that passed at all still gives the point seven sixteenths into it; with
// no passing setting there is nothing to place, and MC 0x68 keeps the last setting scanned.
VOID CalibrateEarlyDelay(DramSession *Session) {
  DelayWindow Window;
  EmptyDelayWindow(&Window);
  DramPoll(Session, &EarlyCalibrationWait, ScanEarlyDelay, &Window);
  if (DelayWindowEmpty(&Window)) {
    ReportDramSearchFailed(Session, "early delay calibration");
    return;
  }
  UINT32 Target = Window.Lowest + ((UINT32)(Window.Highest - Window.Lowest) * 7) / 16;
  McWrite(Session, MC_DELAY, AllFourBytes(Target));
  QEL_LOG(LOG_PROGRESS, "memory: early delay calibration chose %d, passing %d-%d",
      Target, Window.Lowest, Window.Highest);
}
