// DRAM start-up of the early revisions (below 0x20): one fixed register table, then, when the chip
// asks for it, a delay calibration. InitDramEarly (DramInit.h) is the entry.
#pragma once

#include "DramSession.h"

// One entry of the early table: a register of the memory-controller block and its value, or a
// delay (Register EARLY_TABLE_DELAY, Value in microseconds), or the end (EARLY_TABLE_END).
struct EarlyDramEntry {
  UINT16 Register;  // offset from MC_BLOCK
  UINT16 Reserved;  // zero
  UINT32 Value;
};
static_assert(sizeof(EarlyDramEntry) == 8, "an early table entry is 8 bytes");

#define EARLY_TABLE_DELAY 0xFF00u
#define EARLY_TABLE_END 0xFFFFu
#define EARLY_TABLE_DELAY_REPEATS 15  // each delay entry waits its value this many times

extern CONST EarlyDramEntry EarlyDramTable[];

VOID PlayEarlyDramTable(UINT32 RegisterBase, CONST EarlyDramEntry *Table);
VOID CalibrateEarlyDelay(DramSession *Session);
