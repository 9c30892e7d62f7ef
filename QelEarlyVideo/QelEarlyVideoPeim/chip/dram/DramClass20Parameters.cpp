// The parameter sets of DDR2 and DDR3, and the memory clock chosen before them.
#include "../../platform/BuildSettings.h"
#include "DramClass20.h"

// Words both types share.
static VOID FillCommonParameters(DramParameterSet *Set) {
  Set->DelayLineControl = 0x00034C58;
  Set->InitialDelayWord = 0x00001800;
  Set->Mc20Value = 0xE2;
  Set->Mc60Value = 0xFA;
  Set->Mc6CBase = 0x23;
  Set->Mc88Value = 0x89;
  Set->FinalMc120Value = 0x50C0;
}

static VOID FillSizeBytes(DramParameterSet *Set, CONST UINT8 (&Bytes)[DRAM_SIZE_CODES]) {
  for (UINT32 Code = 0; Code < DRAM_SIZE_CODES; Code++) {
    Set->SizeBytes[Code] = Bytes[Code];
  }
}

// The DDR2 mode word is JEDEC's mode register: burst length 8, CAS latency 4 + s, write
// recovery field 6; the extended word enables the on-die termination.
static const UINT8 Ddr2SizeBytes[DRAM_SIZE_CODES] = {0x16, 0x1B, 0x2B, 0x3F};

VOID FillDdr2Parameters(DramParameterSet *Set, UINT32 TimingSelector) {
  UINT32 S = TimingSelector & SC_STRAP_TIMING_MASK;
  FillCommonParameters(Set);
  Set->TimingWordA = 0x33302714;
  Set->TimingWordB = 0xCC00B03F | ((0x11 * (S + 1)) << 16);
  Set->ModeWord = 0xC03 | ((S | 4) << 4);
  Set->ExtendedModeWord = 0x40;
  FillSizeBytes(Set, Ddr2SizeBytes);
}

// The low half of the DDR3 mode word is JEDEC's MR0 with CAS-latency field s + 1; the high half
// is 0x0400, or 0x0408 for the two slower selectors. DDR3 never gets size code 0, and code 3's
// byte is 0x00.
static const UINT8 Ddr3SizeBytes[DRAM_SIZE_CODES] = {0x17, 0x22, 0x3F, 0x00};

VOID FillDdr3Parameters(DramParameterSet *Set, UINT32 TimingSelector) {
  UINT32 S = TimingSelector & SC_STRAP_TIMING_MASK;
  FillCommonParameters(Set);
  Set->TimingWordA = 0x33302825;
  Set->TimingWordB = 0xCC00963F | ((S + 2) << 16) | (((S & 2) + 6) << 19);
  Set->ModeWord = 0x04001600 | ((S + 1) << 4) | ((S & 2) << 18);
  Set->ExtendedModeWord = 0x00;
  FillSizeBytes(Set, Ddr3SizeBytes);
}

// MC 0x7C has not been written by the module yet here: what it holds is the chip's own choice of
// whether the strap's bit 23 may slow the memory clock.
static UINT32 MemoryClockWord(CONST DramSession *Session) {
  if ((McRead(Session, MC_TEST_PATTERN) >> MC_TEST_PATTERN_CLOCK_SHIFT) !=
      MEMORY_CLOCK_CHOICE_ENABLED) {
    return MEMORY_CLOCK_WORD_DEFAULT;
  }
  return (ScRead(Session, SC_STRAP) & SC_STRAP_CLOCK_SELECT) != 0
             ? MEMORY_CLOCK_WORD_STRAPPED
             : MEMORY_CLOCK_WORD_DEFAULT;
}

typedef VOID (*FillParameters)(DramParameterSet *Set, UINT32 TimingSelector);

static VOID BuildParameters(DramParameterSet *Set, FillParameters Fill) {
  CONST DramSession *Session = &Set->Session;
  ScWrite(Session, SC_PROTECTION, SystemControlKey);  // no read-back wait here
  UINT32 ClockWord = MemoryClockWord(Session);
  UINT32 TimingSelector = TimingSelectorOf(ScRead(Session, SC_STRAP));
  ScWrite(Session, SC_MEMORY_CLOCK, ClockWord);
  Fill(Set, TimingSelector);
}

VOID BuildDdr2Parameters(DramParameterSet *Set) { BuildParameters(Set, FillDdr2Parameters); }

VOID BuildDdr3Parameters(DramParameterSet *Set) { BuildParameters(Set, FillDdr3Parameters); }
