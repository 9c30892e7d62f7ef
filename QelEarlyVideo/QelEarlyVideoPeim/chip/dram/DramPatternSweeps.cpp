// The pattern sweeps: each loads the words of its pattern table into MC 0x7C in turn and runs one
// composite test on each, a few attempts per pattern. A pattern passes when any attempt does; for
// the mask sweeps the first attempt with a non-zero result is the one whose mask counts.
#include "DramTestEngine.h"

CONST UINT32 TestPatterns[TEST_PATTERN_COUNT] = {
    0xFF00FF00u, 0xCC33CC33u, 0xAA55AA55u, 0x88778877u,
    0x92CC4D6Eu, 0x543D3CDEu, 0xF1E843C7u, 0x7C61D253u,
};
CONST UINT32 EarlyTestPatterns[TEST_PATTERN_COUNT] = {
    0xFF00FF00u, 0xCC33CC33u, 0xAA55AA55u, 0xFFFE0001u,
    0x683501FEu, 0x0F1929B0u, 0x2D0B4346u, 0x60767F02u,
};

typedef UINT32 (*DramTest)(DramSession *Session);

// Up to Attempts runs of Test; the first non-zero result, or 0 when every attempt gave 0.
static UINT32 FirstPassingAttempt(DramSession *Session, DramTest Test, UINT32 Attempts) {
  for (UINT32 Attempt = 0; Attempt < Attempts; Attempt++) {
    UINT32 Result = Test(Session);
    if (Result != 0) {
      return Result;
    }
  }
  return 0;
}

// Sweeps Patterns with Test, narrowing Mask by each pattern's result; 0 as soon as it is empty.
static UINT32 SweepPatterns(DramSession *Session, CONST UINT32 *Patterns, DramTest Test,
                            UINT32 Attempts, UINT32 Mask) {
  for (UINT32 Index = 0; Index < TEST_PATTERN_COUNT; Index++) {
    McWrite(Session, MC_TEST_PATTERN, Patterns[Index]);
    Mask &= FirstPassingAttempt(Session, Test, Attempts);
    if (Mask == 0) {
      return 0;
    }
  }
  return Mask;
}

UINT32 LanePatternSweep(DramSession *Session) {
  return SweepPatterns(Session, TestPatterns, LaneTest, 5, 3);
}

UINT32 BitPatternSweep(DramSession *Session) {
  return SweepPatterns(Session, TestPatterns, BitTest, 5, 0xFFFF);
}

UINT32 QuickPatternSweep(DramSession *Session) {
  return SweepPatterns(Session, TestPatterns, QuickTest, 2, 1);
}

UINT32 EarlyPatternSweep(DramSession *Session) {
  return SweepPatterns(Session, EarlyTestPatterns, TwoStepTest, 5, 1);
}
