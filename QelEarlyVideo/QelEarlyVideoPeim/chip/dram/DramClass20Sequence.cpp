// The register sequences of DDR2 and DDR3 as one table: a row marked for both types is the same
// step in both, rows that differ appear once per type, in the order each type runs them. The
// order is the contract.
#include "../../platform/BuildSettings.h"
#include "../../platform/PciConfig.h"
#include "DramClass20.h"
#include "DramClass20Size.h"

enum DramTypes : UINT8 {
  FOR_DDR2 = 0x1,
  FOR_DDR3 = 0x2,
  FOR_BOTH = FOR_DDR2 | FOR_DDR3,
};

enum DramStepAction : UINT8 {
  STEP_WRITE,         // MC Register = the parameter word (if any) OR Value
  STEP_OR_BITS,       // MC Register = MC Register OR Value, one read and one write
  STEP_WAIT,          // DelayMicroseconds(Value)
  STEP_PROBE_BIT10,   // whether the controller keeps MC 0x04 bit 10, and MC 0x6C from that
  STEP_PHASE_SEARCH,  // the offset search where bit 10 is kept, the plain phase search otherwise
  STEP_COPY_PHASES,   // MC 0x120 = the two phases the search left in MC 0x68
  STEP_CALIBRATE,     // CalibrateDataPath
  STEP_DETECT_SIZE,   // the size detection of the type
};

typedef UINT32 DramParameterSet::*ParameterWord;

struct DramSequenceStep {
  UINT8 Types;
  UINT8 Action;
  UINT16 Register;
  ParameterWord Word;  // null: Value alone
  UINT32 Value;
};

#define NO_WORD nullptr
#define WORD(Field) &DramParameterSet::Field

static const DramSequenceStep DramClass20Sequence[] = {
    // Types   Action             Register             Parameter word          Value
    {FOR_BOTH, STEP_WRITE,        MC_PROTECTION,       NO_WORD,                MemoryControllerKey},
    {FOR_BOTH, STEP_WRITE,        MC_DELAY_LINE,       NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_POWER_CONTROL,    NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_LANE_CONTROL,     NO_WORD,                0x100},
    {FOR_BOTH, STEP_WRITE,        MC_TIMING_D,         NO_WORD,                0},
    {FOR_DDR3, STEP_WAIT,         0,                   NO_WORD,                10},
    {FOR_BOTH, STEP_WRITE,        MC_DELAY_LINE,       WORD(DelayLineControl), 0},
    {FOR_BOTH, STEP_WRITE,        MC_DELAY,            WORD(InitialDelayWord), 0},
    {FOR_BOTH, STEP_WAIT,         0,                   NO_WORD,                10},
    {FOR_BOTH, STEP_WRITE,        MC_DELAY_LINE,       WORD(DelayLineControl), MC_DELAY_LINE_ENABLE},
    {FOR_BOTH, STEP_WAIT,         0,                   NO_WORD,                10},
    {FOR_DDR2, STEP_WRITE,        MC_CONFIG,           NO_WORD,                0x510},
    {FOR_DDR3, STEP_WRITE,        MC_CONFIG,           NO_WORD,                0x531},
    {FOR_BOTH, STEP_WRITE,        MC_ARBITER,          NO_WORD,                0x90040F},
    {FOR_BOTH, STEP_WRITE,        MC_TIMING_A,         WORD(TimingWordA),      0},
    {FOR_BOTH, STEP_WRITE,        MC_TIMING_B,         WORD(TimingWordB),      0},
    {FOR_BOTH, STEP_WRITE,        MC_TIMING_C,         WORD(Mc20Value),        0},
    {FOR_BOTH, STEP_WRITE,        MC_DESKEW_0,         NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_DESKEW_1,         NO_WORD,                0xFFFFFF},
    {FOR_BOTH, STEP_WRITE,        MC_DESKEW_CONTROL,   WORD(Mc88Value),        0},
    {FOR_DDR2, STEP_WRITE,        MC_LANE_CONTROL,     NO_WORD,                0x4000A130},
    {FOR_DDR2, STEP_WRITE,        MC_LANE_CONTROL,     NO_WORD,                0x130},
    {FOR_DDR3, STEP_WRITE,        MC_LANE_CONTROL,     NO_WORD,                0x4000A170},
    {FOR_DDR3, STEP_WRITE,        MC_LANE_CONTROL,     NO_WORD,                0x170},
    {FOR_BOTH, STEP_WRITE,        MC_QUEUE_CONTROL,    NO_WORD,                0},
    {FOR_DDR2, STEP_WRITE,        MC_PRIORITY_0,       NO_WORD,                0xFF808000},
    {FOR_DDR2, STEP_WRITE,        MC_PRIORITY_1,       NO_WORD,                0x88848466},
    {FOR_DDR2, STEP_WRITE,        MC_PRIORITY_2,       NO_WORD,                0x44440008},
    {FOR_DDR2, STEP_WRITE,        MC_PRIORITY_3,       NO_WORD,                0},
    {FOR_DDR3, STEP_WRITE,        MC_PRIORITY_0,       NO_WORD,                0xFF444444},
    {FOR_DDR3, STEP_WRITE,        MC_PRIORITY_1,       NO_WORD,                0x22222222},
    {FOR_DDR3, STEP_WRITE,        MC_PRIORITY_2,       NO_WORD,                0x22222222},
    {FOR_DDR3, STEP_WRITE,        MC_PRIORITY_3,       NO_WORD,                2},
    {FOR_BOTH, STEP_WRITE,        MC_PRIORITY_CONTROL, NO_WORD,                0x80000000},
    {FOR_BOTH, STEP_WRITE,        MC_PRIORITY_CONTROL, NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_PRIORITY_EXTRA,   NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_INTERFACE,        WORD(Mc60Value),        0},
    {FOR_BOTH, STEP_PROBE_BIT10,  0,                   NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_TEST_CONTROL,     NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_TEST_LENGTH,      NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_TEST_RESULT,      NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_TEST_PATTERN,     NO_WORD,                0},
    {FOR_BOTH, STEP_PHASE_SEARCH, 0,                   NO_WORD,                0},
    {FOR_DDR3, STEP_OR_BITS,      MC_LANE_CONTROL,     NO_WORD,                0x40},
    {FOR_BOTH, STEP_COPY_PHASES,  MC_CLOCK_SETTING,    NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_POWER_CONTROL,    NO_WORD,                1},
    {FOR_DDR2, STEP_WRITE,        MC_REFRESH,          NO_WORD,                0},
    {FOR_DDR3, STEP_WRITE,        MC_REFRESH,          NO_WORD,                0x40},
    {FOR_BOTH, STEP_WAIT,         0,                   NO_WORD,                50},
    {FOR_BOTH, STEP_WRITE,        MC_MODE,             WORD(ModeWord),         MC_MODE_WRITE},
    {FOR_BOTH, STEP_WRITE,        MC_EXTENDED_MODE,    WORD(ExtendedModeWord), 0},
    {FOR_BOTH, STEP_WRITE,        MC_MODE_COMMAND,     NO_WORD,                5},
    {FOR_BOTH, STEP_WRITE,        MC_MODE_COMMAND,     NO_WORD,                7},
    {FOR_BOTH, STEP_WRITE,        MC_MODE_COMMAND,     NO_WORD,                3},
    {FOR_BOTH, STEP_WRITE,        MC_MODE_COMMAND,     NO_WORD,                1},
    {FOR_DDR2, STEP_WRITE,        MC_REFRESH,          NO_WORD,                0x5C08},
    {FOR_DDR2, STEP_WRITE,        MC_MODE,             WORD(ModeWord),         0},
    {FOR_DDR3, STEP_WRITE,        MC_MODE,             WORD(ModeWord),         0},
    {FOR_DDR3, STEP_WRITE,        MC_REFRESH,          NO_WORD,                0x5C08},
    {FOR_BOTH, STEP_WRITE,        MC_MODE_COMMAND,     NO_WORD,                1},
    {FOR_DDR2, STEP_WRITE,        MC_EXTENDED_MODE,    WORD(ExtendedModeWord), 0x380},
    {FOR_DDR2, STEP_WRITE,        MC_MODE_COMMAND,     NO_WORD,                3},
    {FOR_DDR2, STEP_WRITE,        MC_EXTENDED_MODE,    WORD(ExtendedModeWord), 0},
    {FOR_DDR2, STEP_WRITE,        MC_MODE_COMMAND,     NO_WORD,                3},
    {FOR_BOTH, STEP_WRITE,        MC_REFRESH,          NO_WORD,                0x2001},
    {FOR_DDR2, STEP_WRITE,        MC_POWER_CONTROL,    NO_WORD,                0x503},
    {FOR_DDR3, STEP_WRITE,        MC_POWER_CONTROL,    NO_WORD,                0x303},
    {FOR_BOTH, STEP_CALIBRATE,    0,                   NO_WORD,                0},
    {FOR_BOTH, STEP_DETECT_SIZE,  0,                   NO_WORD,                0},
    {FOR_BOTH, STEP_WRITE,        MC_CLOCK_SETTING,    WORD(FinalMc120Value),  0},
};

// MC 0x04 bit 10 is written as part of the configuration word and set once more; a controller
// that supports the phase-offset measurement keeps it, others read it back as 0. Such a
// controller also gets MC 0x6C's low byte 0x11 below its base, the base itself in bits 8-15.
static BOOLEAN KeepsProbeBit(CONST DramParameterSet *Set) {
  McOr(&Set->Session, MC_CONFIG, MC_CONFIG_RUN);
  BOOLEAN Kept = (McRead(&Set->Session, MC_CONFIG) >> 10) != 0;
  McWrite(&Set->Session, MC_DELAY_OFFSET,
          Kept ? (Set->Mc6CBase << 8) | (Set->Mc6CBase - 0x11) : Set->Mc6CBase);
  return Kept;
}

static VOID RunDramSequence(DramParameterSet *Set, UINT8 Type) {
  DramSession *Session = &Set->Session;
  BOOLEAN KeepsBit10 = FALSE;
  for (CONST DramSequenceStep &Step : DramClass20Sequence) {
    if ((Step.Types & Type) == 0) {
      continue;
    }
    switch (Step.Action) {
      case STEP_WRITE:
        McWrite(Session, Step.Register,
                (Step.Word != NO_WORD ? Set->*Step.Word : 0) | Step.Value);
        break;
      case STEP_OR_BITS:
        McOr(Session, Step.Register, Step.Value);
        break;
      case STEP_WAIT:
        DelayMicroseconds(Step.Value);
        break;
      case STEP_PROBE_BIT10:
        KeepsBit10 = KeepsProbeBit(Set);
        break;
      case STEP_PHASE_SEARCH:
        if (KeepsBit10) {
          SearchPhaseOffset(Set);
        } else {
          SearchDelayPhase(Set, 0);
        }
        break;
      case STEP_COPY_PHASES:
        McWrite(Session, Step.Register, McRead(Session, MC_DELAY) & 0xFFFF);
        break;
      case STEP_CALIBRATE:
        CalibrateDataPath(Set);
        break;
      case STEP_DETECT_SIZE:
        if (Type == FOR_DDR2) {
          DetectDdr2Size(Set);
        } else {
          DetectDdr3Size(Set);
        }
        break;
    }
  }
}

VOID ProgramDdr2(DramParameterSet *Set) { RunDramSequence(Set, FOR_DDR2); }

VOID ProgramDdr3(DramParameterSet *Set) { RunDramSequence(Set, FOR_DDR3); }
