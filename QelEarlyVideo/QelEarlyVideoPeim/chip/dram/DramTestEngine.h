// The memory controller's test engine (MC 0x70-0x7C): single runs, the composite tests built
// from them and the pattern sweeps that the calibrations judge candidate settings with. Every
// operation takes the memory phase's session, so that a run's status wait is bounded by the
// phase deadline as well as by the engine's own limit of 5,000,000 status reads.
//
// Calling order: the caller writes MC 0x74 (the test length; never written here), and where its
// calibration says so MC 0x70 = 0, and the setting under test, then calls one sweep. Failures are
// results, not errors: a failing or timed-out run makes its test and sweep report failure or a
// smaller mask. After the phase has given up, every run fails at once.
#pragma once

#include "DramSession.h"

// Base control values of the three kinds of run.
#define ENGINE_CHECK_FIRST 0xC1u
#define ENGINE_CHECK_SECOND 0x85u
#define ENGINE_COMPARE_ALL 0x41u
#define ENGINE_COMPARE_SINGLE 0x05u
#define ENGINE_TWO_STEP_FIRST 0x01u
#define ENGINE_TWO_STEP_SECOND 0x03u

#define ENGINE_RUN_TIMED_OUT 0xFFFFFFFFu  // compare and two-step runs whose status never came

// Pattern tables, eight words each, loaded into MC 0x7C in order by the sweeps.
#define TEST_PATTERN_COUNT 8
extern CONST UINT32 TestPatterns[TEST_PATTERN_COUNT];       // revision-0x20 class sweeps
extern CONST UINT32 EarlyTestPatterns[TEST_PATTERN_COUNT];  // early revisions' sweep

// Single runs. Check: 1 pass, 0 fail or no status. Compare: folded 16-bit mask of failing data
// bits (bit b stands for data bits b and b + 16), ENGINE_RUN_TIMED_OUT without status. Two-step:
// 0 pass, 1 fail, ENGINE_RUN_TIMED_OUT without status.
UINT32 RunEngineCheck(DramSession *Session, UINT32 BaseControl, UINT32 Mode);
UINT32 RunEngineCompare(DramSession *Session, UINT32 BaseControl, UINT32 Mode);
UINT32 RunEngineTwoStep(DramSession *Session, UINT32 Mode);

// Composite tests on the pattern already in MC 0x7C.
UINT32 LaneTest(DramSession *Session);     // bit 0: lane 0 passed, bit 1: lane 1 passed
UINT32 BitTest(DramSession *Session);      // mask of the folded data bits that passed
UINT32 QuickTest(DramSession *Session);    // 1 pass, 0 fail
UINT32 TwoStepTest(DramSession *Session);  // 1 pass, 0 fail

// Pattern sweeps: a pattern passes when any one of its attempts does.
UINT32 LanePatternSweep(DramSession *Session);   // lane mask 1-3, 0 = fail; 5 attempts
UINT32 BitPatternSweep(DramSession *Session);    // 16-bit pass mask, 0 = fail; 5 attempts
UINT32 QuickPatternSweep(DramSession *Session);  // 1 pass, 0 fail; 2 attempts
UINT32 EarlyPatternSweep(DramSession *Session);  // 1 pass, 0 fail; 5 attempts, early patterns
