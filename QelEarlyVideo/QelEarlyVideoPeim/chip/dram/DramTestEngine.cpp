// Single runs of the test engine and the composite tests built from them.
#include "DramTestEngine.h"

// Each run stops after 5,000,000 status reads as the chip's design says (a failed run, not a
// give-up), and has no time of its own: the phase deadline cuts it short.
static CONST DramWait TestEngineWait = {"test engine", 5000000u, 0, DRAM_TIMER_STRIDE};

#define LANE0_BITS 0x00FFu
#define LANE1_BITS 0xFF00u
#define FOLDED_BITS 0xFFFFu

// Every run starts from a cleared control register, also after a failed check run that left its
// control word standing.
static VOID StartEngineRun(DramSession *Session, UINT32 Control, UINT32 Mode) {
  McWrite(Session, MC_TEST_CONTROL, 0);
  McWrite(Session, MC_TEST_CONTROL, Control | (Mode << MC_TEST_CONTROL_MODE_SHIFT));
}

static DramWaitResult WaitForEngine(DramSession *Session, UINT32 Bits, UINT32 *Status) {
  return WaitForAnyChipBit(Session, &TestEngineWait, MC_BLOCK + MC_TEST_CONTROL, Bits, Status);
}

// Folds the upper half of a 32-bit result onto the lower: bit b stands for data bits b and b + 16.
static UINT32 FoldDataBits(UINT32 Bits) { return (Bits | (Bits >> 16)) & FOLDED_BITS; }

UINT32 RunEngineCheck(DramSession *Session, UINT32 BaseControl, UINT32 Mode) {
  StartEngineRun(Session, BaseControl, Mode);
  UINT32 Status;
  if (WaitForEngine(Session, MC_TEST_CONTROL_DONE | MC_TEST_CONTROL_FAILED, &Status) !=
      DRAM_WAIT_MET) {
    McWrite(Session, MC_TEST_CONTROL, 0);
    return 0;
  }
  // Failure wins over a finished bit in the same read, and leaves the control word standing.
  if ((Status & MC_TEST_CONTROL_FAILED) != 0) {
    return 0;
  }
  McWrite(Session, MC_TEST_CONTROL, 0);
  return 1;
}

UINT32 RunEngineCompare(DramSession *Session, UINT32 BaseControl, UINT32 Mode) {
  StartEngineRun(Session, BaseControl, Mode);
  if (WaitForEngine(Session, MC_TEST_CONTROL_DONE, 0) != DRAM_WAIT_MET) {
    McWrite(Session, MC_TEST_CONTROL, 0);
    return ENGINE_RUN_TIMED_OUT;
  }
  UINT32 Failing = McRead(Session, MC_TEST_RESULT);
  McWrite(Session, MC_TEST_CONTROL, 0);
  return FoldDataBits(Failing);
}

static BOOLEAN RunEngineStep(DramSession *Session, UINT32 Control, UINT32 Mode) {
  StartEngineRun(Session, Control, Mode);
  if (WaitForEngine(Session, MC_TEST_CONTROL_STEP_DONE, 0) != DRAM_WAIT_MET) {
    McWrite(Session, MC_TEST_CONTROL, 0);
    return FALSE;
  }
  return TRUE;
}

UINT32 RunEngineTwoStep(DramSession *Session, UINT32 Mode) {
  if (!RunEngineStep(Session, ENGINE_TWO_STEP_FIRST, Mode) ||
      !RunEngineStep(Session, ENGINE_TWO_STEP_SECOND, Mode)) {
    return ENGINE_RUN_TIMED_OUT;
  }
  UINT32 Failed = (McRead(Session, MC_TEST_CONTROL) & MC_TEST_CONTROL_STEP_FAILED) != 0 ? 1 : 0;
  McWrite(Session, MC_TEST_CONTROL, 0);
  return Failed;
}

static BOOLEAN BothLanesFailed(UINT32 Failing) {
  return (Failing & LANE0_BITS) != 0 && (Failing & LANE1_BITS) != 0;
}

// The failing bits accumulate over all nine runs: a lane fails when any run failed it, and a run
// without status (all ones) fails both.
UINT32 LaneTest(DramSession *Session) {
  UINT32 Failing = RunEngineCompare(Session, ENGINE_COMPARE_SINGLE, 0);
  if (BothLanesFailed(Failing)) {
    return 0;
  }
  for (UINT32 Mode = 0; Mode < 8; Mode++) {
    Failing |= RunEngineCompare(Session, ENGINE_COMPARE_ALL, Mode);
    if (BothLanesFailed(Failing)) {
      return 0;
    }
  }
  if (Failing == 0) {
    return 3;
  }
  return (Failing & LANE0_BITS) != 0 ? 2 : 1;
}

// Only a mask with every bit failing ends the test early; a run without status (all ones, which
// is not that mask) still lets the second run go ahead, and then makes the result 0.
UINT32 BitTest(DramSession *Session) {
  UINT32 Failing = RunEngineCompare(Session, ENGINE_COMPARE_ALL, 0);
  if (Failing == FOLDED_BITS) {
    return 0;
  }
  Failing |= RunEngineCompare(Session, ENGINE_COMPARE_SINGLE, 0);
  if (Failing == FOLDED_BITS) {
    return 0;
  }
  return ~Failing & FOLDED_BITS;
}

UINT32 QuickTest(DramSession *Session) {
  if (RunEngineCheck(Session, ENGINE_CHECK_FIRST, 0) != 1) {
    return 0;
  }
  return RunEngineCheck(Session, ENGINE_CHECK_SECOND, 0) == 1 ? 1 : 0;
}

UINT32 TwoStepTest(DramSession *Session) {
  for (UINT32 Mode = 0; Mode < 8; Mode++) {
    if (RunEngineTwoStep(Session, Mode) != 0) {
      return 0;
    }
  }
  return 1;
}
