// The two calibration sweeps of parameter set B. Each candidate setting is tried with the
// interface restarted on it and judged by one quick test of the memory.
#include "DramClass40.h"
#include "DramSearchRules.h"
#include "../../platform/DebugLog.h"

#define DATA_DELAY_FIRST 0x40u
#define DATA_DELAY_LAST 0x7Fu
#define CLOCK_DELAY_FIRST 0x00u
#define CLOCK_DELAY_LAST 0x3Fu
#define REFRESH_TESTING 0x00005C01u

// Off, the setting, on again, then the test.
static UINT32 TrySetting(DramSession *Session, UINT32 Register, UINT32 Value) {
  McWrite(Session, MC_REFRESH, 0);
  McWrite(Session, MC_INTERFACE, MC_INTERFACE_OFF);
  McWrite(Session, Register, Value);
  StartDramInterface(Session);
  McWrite(Session, MC_REFRESH, REFRESH_TESTING);
  return TestDram(Session);
}

static UINT32 DataDelayWord(UINT32 Setting) { return (Setting << 8) | Setting; }
static UINT32 ClockDelayWord(UINT32 Setting) {
  return (Setting << MC_PHY_CLOCK_DELAY_SHIFT) | MC_PHY_CLOCK_DELAY_BASE;
}
// "memory: data-delay sweep chose 5C, passing 48-6F, margin 12": what a new board's eye gave.
static VOID LogSweep(CONST CHAR8 *Name, CONST DelayWindow *Passing, UINT32 Chosen,
                     CONST UINT32 *Margin) {
  if constexpr (LogEnabled(LOG_PROGRESS)) {
    LogLine Line;
    Line.Text("memory: ").Text(Name).Text(" chose ").Hex(Chosen, 2);
    if (DelayWindowEmpty(Passing)) {
      Line.Text(", nothing passed");
    } else {
      Line.Text(", passing ").Hex(Passing->Lowest, 2).Text("-").Hex(Passing->Highest, 2);
    }
    if (Margin != nullptr) {
      Line.Text(", margin ").Dec(*Margin);
    }
    Line.Emit();
  }
}

static UINT32 Smaller(UINT32 A, UINT32 B) { return A < B ? A : B; }

// Among passing settings the largest margin wins, the lowest among equal margins. When no passing
// setting shows a margin above 0 the margins say nothing, and the choice falls back to what the
// passes alone tell: the middle of the passing settings (halves rounded up, as the second sweep
// centres its window), or, when nothing passed at all, the middle of the swept range, which is as
// far from both ends of it as the sweep could know to go.
VOID SweepDataDelay(DramSession *Session) {
  UINT32 BestMargin = 0;
  UINT32 Best = 0;
  DelayWindow Passing;
  EmptyDelayWindow(&Passing);
  for (UINT32 Setting = DATA_DELAY_FIRST; Setting <= DATA_DELAY_LAST; Setting++) {
    if (TrySetting(Session, MC_PHY_DATA_DELAY, DataDelayWord(Setting)) == 0) {
      if (!DelayWindowEmpty(&Passing)) {
        break;
      }
      continue;
    }
    ExtendDelayWindow(&Passing, Setting);
    UINT32 Margins = McRead(Session, MC_PHY_MARGIN);
    UINT32 Margin = Smaller(Margins & 0xFF, Margins >> 8);
    if (Margin > BestMargin) {
      BestMargin = Margin;
      Best = Setting;
    }
  }
  if (BestMargin == 0) {
    CONST DelayWindow Swept = {DATA_DELAY_FIRST, DATA_DELAY_LAST};
    Best = CentredDelay(DelayWindowEmpty(&Passing) ? &Swept : &Passing);
  }
  McWrite(Session, MC_PHY_DATA_DELAY, DataDelayWord(Best));
  LogSweep("data-delay sweep", &Passing, Best, &BestMargin);
  if (DelayWindowEmpty(&Passing)) {
    ReportDramSearchFailed(Session, "data-delay sweep");
  }
}

// The middle of the passing window, halves rounded up. With no passing setting the window stays
// empty ({0xFF, 0}) and its centre is 0x80, as the chip's sequence has it.
VOID SweepClockDelay(DramSession *Session) {
  DelayWindow Passing;
  EmptyDelayWindow(&Passing);
  for (UINT32 Setting = CLOCK_DELAY_FIRST; Setting <= CLOCK_DELAY_LAST; Setting++) {
    if (TrySetting(Session, MC_PHY_CLOCK_DELAY, ClockDelayWord(Setting)) == 0) {
      if (!DelayWindowEmpty(&Passing)) {
        break;
      }
      continue;
    }
    ExtendDelayWindow(&Passing, Setting);
  }
  McWrite(Session, MC_REFRESH, 0);
  McWrite(Session, MC_INTERFACE, MC_INTERFACE_OFF);
  McWrite(Session, MC_PHY_CLOCK_DELAY, ClockDelayWord(CentredDelay(&Passing)));
  StartDramInterface(Session);
  LogSweep("clock-delay sweep", &Passing, CentredDelay(&Passing), nullptr);
  if (DelayWindowEmpty(&Passing)) {
    ReportDramSearchFailed(Session, "clock-delay sweep");
  }
}
