// DRAM start-up of the revision-0x20 class: DDR2 or DDR3 by strap, one parameter set per type,
// one register sequence per type with the timing calibration in it, and the size found by
// address aliasing.
#pragma once

#include "DramSession.h"
#include "../VideoDeviceContext.h"

#define DRAM_SIZE_CODES 4

// The words of one memory type, each named by the register that receives it. Lives on the stack
// of InitDramClass20 for the duration of the start-up; the session (whose first field is the
// chip's RegisterBase) comes first so that RegisterBase is the record's first field too.
struct DramParameterSet {
  DramSession Session;
  UINT32 DelayLineControl;   // MC 0x64
  UINT32 InitialDelayWord;   // MC 0x68
  UINT32 TimingWordA;        // MC 0x10
  UINT32 TimingWordB;        // MC 0x14
  UINT32 Mc20Value;          // MC 0x20
  UINT32 ModeWord;           // MC 0x2C
  UINT32 ExtendedModeWord;   // MC 0x30
  UINT32 Mc60Value;          // MC 0x60
  UINT32 Mc6CBase;           // MC 0x6C
  UINT32 Mc88Value;          // MC 0x88
  UINT32 FinalMc120Value;    // MC 0x120
  UINT8 SizeBytes[DRAM_SIZE_CODES];  // low byte of MC 0x14 for size codes 0-3
};
static_assert(offsetof(DramParameterSet, Session) == 0, "the session leads the parameter set");

// The memory clock (SC 0x20): MC 0x7C's top byte, as the chip comes up, says whether the strap's
// bit 23 may choose the slower word.
#define MEMORY_CLOCK_CHOICE_ENABLED 0x02
#define MEMORY_CLOCK_WORD_DEFAULT 0x03F1
#define MEMORY_CLOCK_WORD_STRAPPED 0x01D0

// The two-bit timing selector s of SC 0x70, used in the timing and mode words.
constexpr UINT32 TimingSelectorOf(UINT32 Strap) {
  return (Strap >> SC_STRAP_TIMING_SHIFT) & SC_STRAP_TIMING_MASK;
}

// The parameter words of each type for timing selector s (0-3); the session is left alone.
VOID FillDdr2Parameters(DramParameterSet *Set, UINT32 TimingSelector);
VOID FillDdr3Parameters(DramParameterSet *Set, UINT32 TimingSelector);

VOID BuildDdr2Parameters(DramParameterSet *Set);
VOID BuildDdr3Parameters(DramParameterSet *Set);
VOID ProgramDdr2(DramParameterSet *Set);
VOID ProgramDdr3(DramParameterSet *Set);

// The timing calibration, called by the sequences.
// SearchDelayPhase returns the delay word it wrote to MC 0x68.
UINT32 SearchDelayPhase(DramParameterSet *Set, UINT32 Mode);
VOID SearchPhaseOffset(DramParameterSet *Set);
VOID CalibrateDataPath(DramParameterSet *Set);
VOID SearchLaneSetting(DramParameterSet *Set);
VOID DeskewDataBits(DramParameterSet *Set);
VOID SelectDelayGroup(DramParameterSet *Set);
