#include "ChipInit.h"

#include "../platform/BuildSettings.h"
#include "../platform/DebugLog.h"
#include "../platform/PlatformServices.h"
#include "ChipRegisterAccess.h"
#include "dram/DramInit.h"

// (CR index, value) pairs, ended by index 0xFF.
static const UINT8 EarlyExtendedRegisterTable[] = {
    0xA0, 0x0F, 0xA1, 0x04, 0xA2, 0x1C, 0xB6, 0x04, 0xB7, 0x00, 0xFF,
};
static const UINT8 LaterExtendedRegisterTable[] = {
    0xA0, 0x0F, 0xA1, 0x04, 0xA2, 0x1F, 0xB6, 0x24, 0xB7, 0x00, 0xFF,
};
// Only revision 0x40 needs these; the rest of its class does not.
static const UINT8 Revision40ExtraRegisters[] = {
    0xBC, 0x40, 0xBD, 0x38, 0xBE, 0x3A, 0xBF, 0x38, 0xCF, 0x70, 0xB5, 0xA8, 0xBB, 0x43, 0xFF,
};

// The first pair is written before any end marker is looked at; every table here has one.
static VOID WriteExtendedRegisterTable(CONST UINT8 *Table) {
  do {
    WriteIndexedRegister(VGA_CRTC_INDEX, Table[0], Table[1]);
    Table += 2;
  } while (Table[0] != 0xFF);
}

VOID EnableVgaDecode(VOID) {
  // A chip that already decodes keeps its miscellaneous output as it is.
  if ((PortRead8(VGA_ENABLE_PORT) & 0x01) != 0) {
    return;
  }
  PortWrite8(VGA_ENABLE_PORT, 0x01);
  PortWrite8(VGA_MISC_OUTPUT_WRITE, 0xE3);
}

static VOID EnableChip(CONST VideoDeviceContext *Context) {
  EnableVgaDecode();
  WriteIndexedRegister(VGA_CRTC_INDEX, 0x80, ExtendedCrtcUnlock);
  for (UINT8 Index = 0x81; Index <= 0x9D; Index++) {
    WriteIndexedRegister(VGA_CRTC_INDEX, Index, 0x00);
  }
  WriteExtendedRegisterTable(Context->Revision < 0x20 ? EarlyExtendedRegisterTable
                                                      : LaterExtendedRegisterTable);
  if (Context->Revision == 0x40) {
    WriteExtendedRegisterTable(Revision40ExtraRegisters);
  }
}

ChipMemoryClass MemoryClassOf(UINT8 Revision) {
  if (Revision >= 0x50) {
    return CHIP_MEMORY_NONE;
  }
  if (Revision >= 0x40) {
    return CHIP_MEMORY_CLASS40;
  }
  return Revision >= 0x20 ? CHIP_MEMORY_CLASS20 : CHIP_MEMORY_EARLY;
}

// Each initialisation decides by itself whether the chip's memory already runs.
static VOID StartChipMemory(VideoDeviceContext *Context) {
  [[maybe_unused]] static CONST CHAR8 *CONST ClassNames[] = {"none", "early", "20", "40"};  // by ChipMemoryClass
  ChipMemoryClass Class = MemoryClassOf(Context->Revision);
  QEL_LOG(LOG_PROGRESS, "chip: revision %2, memory class %s", Context->Revision, ClassNames[Class]);
  switch (Class) {
    case CHIP_MEMORY_CLASS40:
      InitDramClass40(Context);
      break;
    case CHIP_MEMORY_CLASS20:
      InitDramClass20(Context);
      break;
    case CHIP_MEMORY_EARLY:
      InitDramEarly(Context);
      break;
    case CHIP_MEMORY_NONE:
      break;
  }
}

VOID InitializeChip(VideoDeviceContext *Context, UINT8 Phases) {
  if ((Phases & CHIP_INIT_ENABLE) != 0) {
    EnableChip(Context);
  }
  if ((Phases & CHIP_INIT_MEMORY) != 0) {
    StartChipMemory(Context);
  }
}

BOOLEAN ChipMemoryRunning(VOID) {
  return (ReadIndexedRegister(VGA_CRTC_INDEX, CRTC_CHIP_STATUS, 0xFF) &
          CHIP_STATUS_MEMORY_RUNNING) != 0;
}

// CRD0 bit 6 mirrors the handshake bits the phase has just written (or the BMC wrote long ago);
// 100 ms is far above any chip that answers.
static CONST DramWait ChipReadyWait = {"chip ready", 0, DramTicks(100000u), DRAM_TIMER_STRIDE};

static BOOLEAN ProbeChipReady(DramSession *Session, VOID *Context) {
  return (ReadIndexedRegister(VGA_CRTC_INDEX, CRTC_CHIP_STATUS, 0xFF) & CHIP_STATUS_READY) != 0;
}

// The chip gives no limit for its ready bit, but a chip that never sets it must not hang the
// boot: after ChipReadyWait the wait gives up and the bring-up goes on to set the mode, which then
// shows whatever the chip's memory holds rather than stopping every later module. A chip that
// answers within the bound sees exactly the reads an unbounded wait would issue.
BOOLEAN WaitForChipReady(DramSession *Session) {
  return DramPoll(Session, &ChipReadyWait, ProbeChipReady, 0) == DRAM_WAIT_MET;
}

VOID EndDramPhase(DramSession *Session) {
  WaitForChipReady(Session);
  ReportDramGiveUp(Session);
}
