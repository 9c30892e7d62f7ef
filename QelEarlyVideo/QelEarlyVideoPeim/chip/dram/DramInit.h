// The memory phase of chip enable: one DRAM initialisation per chip class, and the CRD0 status
// bits that all three share.
#pragma once

#include "DramSession.h"
#include "../VideoDeviceContext.h"

#define CRTC_CHIP_STATUS 0xD0           // CRD0
#define CHIP_STATUS_MEMORY_RUNNING 0x80  // the chip's DRAM already runs (started by the BMC)
#define CHIP_STATUS_READY 0x40

// Which DRAM initialisation the memory phase runs for a revision.
enum ChipMemoryClass {
  CHIP_MEMORY_NONE,     // 0x50 and above: nothing to start
  CHIP_MEMORY_EARLY,    // below 0x20
  CHIP_MEMORY_CLASS20,  // 0x20-0x3F
  CHIP_MEMORY_CLASS40,  // 0x40-0x4F
};
ChipMemoryClass MemoryClassOf(UINT8 Revision);

VOID InitDramClass40(VideoDeviceContext *Context);  // revisions 0x40-0x4F
VOID InitDramClass20(VideoDeviceContext *Context);  // revisions 0x20-0x3F
VOID InitDramEarly(VideoDeviceContext *Context);    // revisions below 0x20

BOOLEAN ChipMemoryRunning(VOID);

// Reads CRD0 until it shows the ready bit, bounded by ChipReadyWait. TRUE when the chip answered;
// FALSE when it never did (or the phase had already given up), and the boot carries on.
BOOLEAN WaitForChipReady(DramSession *Session);

// The end of every class's memory phase: the ready wait, then the report of a give-up, if any.
VOID EndDramPhase(DramSession *Session);
