#include "DramClass20Size.h"

#include "../../platform/DebugLog.h"

static VOID WriteMarker(CONST DramSession *Session, UINT32 Address, UINT32 Value) {
  WriteChipRegister(Session->RegisterBase, Address, Value);
}

static BOOLEAN MarkerHolds(CONST DramSession *Session, UINT32 Address, UINT32 Value) {
  return ReadChipRegister(Session->RegisterBase, Address) == Value;
}

// Three markers from the top down: the lowest one overwrites those that alias onto it.
static UINT32 SizeCodeFromMarkers(CONST DramSession *Session) {
  WriteMarker(Session, SIZE_PROBE_CODE3, 0x41424344);
  WriteMarker(Session, SIZE_PROBE_CODE2, 0x25262728);
  WriteMarker(Session, SIZE_PROBE_CODE1, 0x191A1B1C);
  if (MarkerHolds(Session, SIZE_PROBE_CODE3, 0x41424344)) {
    return 3;
  }
  return MarkerHolds(Session, SIZE_PROBE_CODE2, 0x25262728) ? 2 : 1;
}

static VOID SetSizeByte(DramParameterSet *Set, UINT32 Code) {
  CONST DramSession *Session = &Set->Session;
  McWrite(Session, MC_TIMING_B,
          (McRead(Session, MC_TIMING_B) & ~MC_TIMING_B_SIZE_BYTE) | Set->SizeBytes[Code]);
  QEL_LOG(LOG_PROGRESS, "memory: size code %d", Code);
}

// DDR2 first tells the smallest organisation apart: there 0x40002000 lands on 0x40000000, and the
// memory gets size code 0 with the organisation bit clear.
UINT32 DetectDdr2Size(DramParameterSet *Set) {
  CONST DramSession *Session = &Set->Session;
  UINT32 Cleared = McRead(Session, MC_CONFIG) & ~(MC_CONFIG_SIZE_MASK | MC_CONFIG_ORGANISATION);
  McWrite(Session, MC_CONFIG, Cleared | MC_CONFIG_ORGANISATION | 3);
  WriteMarker(Session, CHIP_DRAM_CLASS20, 0x1817191A);
  WriteMarker(Session, SIZE_PROBE_ORGANISATION, 0x73616532);
  UINT32 Code = 0;
  if (!MarkerHolds(Session, CHIP_DRAM_CLASS20, 0x1817191A)) {
    McWrite(Session, MC_CONFIG, Cleared);
  } else {
    Code = SizeCodeFromMarkers(Session);
    McWrite(Session, MC_CONFIG, Cleared | MC_CONFIG_ORGANISATION | Code);
  }
  SetSizeByte(Set, Code);
  return Code;
}

// DDR3 has no code 0 and leaves the organisation bit as it is.
UINT32 DetectDdr3Size(DramParameterSet *Set) {
  CONST DramSession *Session = &Set->Session;
  UINT32 Cleared = McRead(Session, MC_CONFIG) & ~MC_CONFIG_SIZE_MASK;
  McWrite(Session, MC_CONFIG, Cleared | 3);
  UINT32 Code = SizeCodeFromMarkers(Session);
  McWrite(Session, MC_CONFIG, Cleared | Code);
  SetSizeByte(Set, Code);
  return Code;
}
