// The memory size of the revision-0x20 class, found by address aliasing: a marker written past
// the end of the fitted memory wraps onto a lower address, so a later marker overwrites it.
#pragma once

#include "DramClass20.h"

// Markers above the start of the memory (CHIP_DRAM_CLASS20, 0x40000000), as chip addresses.
#define SIZE_PROBE_ORGANISATION 0x40002000u
#define SIZE_PROBE_CODE3 0x50100000u
#define SIZE_PROBE_CODE2 0x48100000u
#define SIZE_PROBE_CODE1 0x40100000u

// Each sets MC 0x04 bits 0-1 (and for DDR2 bit 5) and the low byte of MC 0x14 from the size found,
// and returns the size code.
UINT32 DetectDdr2Size(DramParameterSet *Set);
UINT32 DetectDdr3Size(DramParameterSet *Set);
