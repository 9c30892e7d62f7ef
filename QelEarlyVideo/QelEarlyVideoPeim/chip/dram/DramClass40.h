// DRAM start-up of the revision-0x40 class: the cold-start sequence, its two parameter sets and
// the two calibration sweeps of set B. InitDramClass40 (DramInit.h) is the entry; the steps are
// declared here so that each can be tested on its own.
#pragma once

#include "DramSession.h"

// One parameter set: each word goes to the register its name says, except SizeBytes, which holds
// the size-dependent low byte of MC 0x14 for size codes 0-3 in its bytes 0-3.
struct DramParameterTable {
  UINT32 TimingA;       // MC 0x10
  UINT32 TimingB;       // MC 0x14; its low byte is replaced by DetectDramSize
  UINT32 LaneControl;   // MC 0x18
  UINT32 TimingC;       // MC 0x20
  UINT32 TimingD;       // MC 0x24
  UINT32 Mode;          // MC 0x2C, written with MC_MODE_WRITE ORed in
  UINT32 ExtendedMode;  // MC 0x30
  UINT32 Phy214;        // MC 0x214
  UINT32 PhyTiming[MC_PHY_TIMING_COUNT];  // MC 0x2E0-0x2F8
  UINT32 SizeBytes;
  UINT32 ClockSetting;  // MC 0x120
};
static_assert(sizeof(DramParameterTable) == 17 * 4, "a parameter set is 17 words");

extern CONST DramParameterTable DramParameterSetA;  // SC 0x70 bit 24 clear: no calibration
extern CONST DramParameterTable DramParameterSetB;  // bit 24 set: both calibration sweeps

UINT32 ConfigureDram(DramSession *Session);  // 1
VOID ResetMemoryController(DramSession *Session);
VOID SetMemoryControllerDefaults(DramSession *Session);
VOID ConfigureDramDirect(DramSession *Session, CONST DramParameterTable *Table);
VOID ConfigureDramCalibrated(DramSession *Session, CONST DramParameterTable *Table);
VOID StartDramInterface(DramSession *Session);
UINT32 TestDram(DramSession *Session);  // 1 pass, 0 fail
VOID DetectDramSize(DramSession *Session, UINT32 SizeBytes);
VOID FinishDramStart(DramSession *Session);

// The calibration sweeps of set B, run after MC 0x2C0 = 0x1C06.
VOID SweepDataDelay(DramSession *Session);   // MC 0x2CC, judged by margin
VOID SweepClockDelay(DramSession *Session);  // MC 0x2C0 bits 8-15, centred in the passing window
