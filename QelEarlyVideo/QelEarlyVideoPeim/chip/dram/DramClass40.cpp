// Memory start-up for chips of revision 0x40-0x4F.
#include "DramClass40.h"

#include "../../platform/BuildSettings.h"
#include "../../platform/DebugLog.h"
#include "../../platform/PciConfig.h"
#include "DramInit.h"
#include "DramTestEngine.h"

// The interface start polls bit 0 of MC 0x60 for at most 5,000,000 reads, as the chip's design
// says, and retries an attempt that did not start. A working chip starts in microseconds; each
// retry costs at least 10 us, so 100 ms of retrying is thousands of attempts, far more than a
// chip that answers needs. The poll itself has no time of its own: the phase deadline cuts it.
static CONST DramWait InterfaceStartWait = {"memory interface start", 5000000u, 0,
                                            DRAM_TIMER_STRIDE};
static CONST DramWait InterfaceRetriesWait = {"memory interface start retries", 0,
                                              DramTicks(100000u), 4};
// The memory's own initialisation (MC 0x04 bit 19 after bit 12) takes well under a millisecond.
static CONST DramWait InitDoneWait = {"memory-controller init done", 0, DramTicks(100000u),
                                      DRAM_TIMER_STRIDE};

#define RESET_DELAY_US 100
#define RETRY_DELAY_US 10

struct RegisterWrite {
  UINT16 Register;
  UINT32 Value;
};

static CONST RegisterWrite MemoryControllerDefaults[] = {
    {MC_POWER_CONTROL, 0x00020080u}, {MC_ARBITER, 0x2003000Fu},
    {MC_QUEUE_CONTROL, 0x00000FFFu}, {MC_PRIORITY_0, 0x88448844u},
    {MC_PRIORITY_1, 0x24422288u},    {MC_PRIORITY_2, 0x22222222u},
    {MC_PRIORITY_3, 0x22222222u},    {MC_PRIORITY_CONTROL, 0x80000000u},
    {MC_PHY_208, 0x00000000u},       {MC_PHY_218, 0x00000000u},
    {MC_PHY_220, 0x00000000u},       {MC_PHY_228, 0x00000000u},
    {MC_PHY_230, 0x00000000u},       {MC_PHY_2A8, 0x00000000u},
    {MC_PHY_2B0, 0x00000000u},       {MC_PHY_240, 0x86000000u},
    {MC_PHY_244, 0x00008600u},       {MC_PHY_248, 0x80000000u},
    {MC_PHY_24C, 0x80808080u},
};

// What the direct and the calibrated frame write differently.
struct DramFrame {
  UINT32 Config;        // MC 0x04, the frame's first write
  UINT32 PhyControl;    // MC 0x200
  UINT32 Phy204;        // MC 0x204
  UINT32 PowerControl;  // MC 0x34, written last before the interface starts or is calibrated
};
static CONST DramFrame DirectFrame = {0x00000303u, 0x02492AAEu, 0x00001001u, 0x00020091u};
static CONST DramFrame CalibratedFrame = {0x00000313u, 0x42492AAEu, 0x09002000u, 0x0001A991u};

VOID InitDramClass40(VideoDeviceContext *Context) {
  DramSession Session;
  StartDramSession(&Session, Context->RegisterBase);
  BOOLEAN Running = ChipMemoryRunning();
  LogDramPath(Running);
  if (!Running) {
    UnlockSystemControl(&Session);
    UnlockMemoryController(&Session);
    ScOr(&Session, SC_RESET_CONTROL, SC_RESET_CONTROL_DRAM);
    ConfigureDram(&Session);
    ScRead(&Session, SC_HANDSHAKE);  // read as the chip's sequence has it; the value is not used
    ScWrite(&Session, SC_HANDSHAKE, SC_HANDSHAKE_DRAM_DONE);
  }
  EndDramPhase(&Session);
}

UINT32 ConfigureDram(DramSession *Session) {
  ResetMemoryController(Session);
  SetMemoryControllerDefaults(Session);
  if ((ScRead(Session, SC_STRAP) & SC_STRAP_DRAM_TYPE) != 0) {
    QEL_LOG(LOG_PROGRESS, "memory: class 40, parameter set B, calibrated");
    ConfigureDramCalibrated(Session, &DramParameterSetB);
  } else {
    QEL_LOG(LOG_PROGRESS, "memory: class 40, parameter set A, direct");
    ConfigureDramDirect(Session, &DramParameterSetA);
  }
  ScOr(Session, SC_HANDSHAKE, SC_HANDSHAKE_CONFIGURED);
  ScWrite(Session, SC_CLOCK_STOP, (ScRead(Session, SC_CLOCK_STOP) & SC_CLOCK_STOP_KEEP) |
                                      SC_CLOCK_STOP_SET);
  return 1;
}

// Both keys are written again without waiting for their acknowledgement: they stay accepted once
// written, and the unlock before this already waited for them.
VOID ResetMemoryController(DramSession *Session) {
  McWrite(Session, MC_PROTECTION, MemoryControllerKey);
  McWrite(Session, MC_POWER_CONTROL, 0x00020080u);
  for (UINT32 Register = MC_CONFIG; Register <= MC_MEASUREMENT; Register += 4) {
    McWrite(Session, Register, 0);
  }
  McWrite(Session, MC_POWER_CONTROL, 0x00020000u);
  ScWrite(Session, SC_PROTECTION, SystemControlKey);
  BOOLEAN AlternateClock = (ScRead(Session, SC_STRAP) & SC_STRAP_CLOCK_SELECT) != 0;
  ScWrite(Session, SC_MEMORY_CLOCK, AlternateClock ? 0x930023E0u : 0x93002400u);
  DelayMicroseconds(RESET_DELAY_US);
}

VOID SetMemoryControllerDefaults(DramSession *Session) {
  for (UINTN Index = 0; Index < sizeof(MemoryControllerDefaults) / sizeof(MemoryControllerDefaults[0]);
       Index++) {
    McWrite(Session, MemoryControllerDefaults[Index].Register,
            MemoryControllerDefaults[Index].Value);
  }
}

// The part of the frame that both parameter sets share: configuration, timings, modes and the PHY
// settings, up to the writes that lead into the interface start.
static VOID ProgramDramTimings(DramSession *Session, CONST DramParameterTable *Table,
                               CONST DramFrame *Frame) {
  McWrite(Session, MC_CONFIG, Frame->Config);
  McWrite(Session, MC_TIMING_A, Table->TimingA);
  McWrite(Session, MC_TIMING_B, Table->TimingB);
  McWrite(Session, MC_LANE_CONTROL, Table->LaneControl);
  McWrite(Session, MC_TIMING_C, Table->TimingC);
  McWrite(Session, MC_TIMING_D, Table->TimingD);
  McWrite(Session, MC_MODE, Table->Mode | MC_MODE_WRITE);
  McWrite(Session, MC_EXTENDED_MODE, Table->ExtendedMode);
  McWrite(Session, MC_PHY_CONTROL, Frame->PhyControl);
  McWrite(Session, MC_PHY_204, Frame->Phy204);
  McWrite(Session, MC_PHY_20C, 0x55E00B0Bu);
  McWrite(Session, MC_PHY_210, 0x20000000u);
  McWrite(Session, MC_PHY_214, Table->Phy214);
  for (UINT32 Index = 0; Index < MC_PHY_TIMING_COUNT; Index++) {
    McWrite(Session, MC_PHY_TIMING_0 + 4 * Index, Table->PhyTiming[Index]);
  }
  McWrite(Session, MC_PHY_290, 0x00100008u);
}

// The end of the frame, once the interface has started: clock setting, refresh and power, size
// detection, the memory's own initialisation and the final phase and queue settings.
static VOID FinishDramFrame(DramSession *Session, CONST DramParameterTable *Table) {
  McWrite(Session, MC_CLOCK_SETTING, Table->ClockSetting);
  McWrite(Session, MC_REFRESH, 0x42AA5C81u);
  McWrite(Session, MC_POWER_CONTROL, 0x0001AF93u);
  DetectDramSize(Session, Table->SizeBytes);
  FinishDramStart(Session);
  McWrite(Session, MC_PHASE_STATUS, 0x00000008u);
  McWrite(Session, MC_QUEUE_CONTROL, 0xFFFFFF00u);
}

VOID ConfigureDramDirect(DramSession *Session, CONST DramParameterTable *Table) {
  ProgramDramTimings(Session, Table, &DirectFrame);
  McWrite(Session, MC_PHY_CLOCK_DELAY, MC_PHY_CLOCK_DELAY_BASE);
  McWrite(Session, MC_POWER_CONTROL, DirectFrame.PowerControl);
  StartDramInterface(Session);
  FinishDramFrame(Session, Table);
}

VOID ConfigureDramCalibrated(DramSession *Session, CONST DramParameterTable *Table) {
  ProgramDramTimings(Session, Table, &CalibratedFrame);
  McWrite(Session, MC_PHY_2C4, 0x3C183C3Cu);
  McWrite(Session, MC_PHY_2C8, 0x00631E0Eu);
  McWrite(Session, MC_POWER_CONTROL, CalibratedFrame.PowerControl);
  McWrite(Session, MC_PHY_CLOCK_DELAY, 0x00001C06u);
  SweepDataDelay(Session);
  SweepClockDelay(Session);  // ends with its own interface start
  FinishDramFrame(Session, Table);
}

// One attempt at starting the interface; every attempt after the first begins by switching the
// interface off, pausing and asking for a start again.
static BOOLEAN AttemptInterfaceStart(DramSession *Session, VOID *Context) {
  BOOLEAN *Retry = (BOOLEAN *)Context;
  if (*Retry) {
    McWrite(Session, MC_INTERFACE, MC_INTERFACE_OFF);
    DelayMicroseconds(RETRY_DELAY_US);
    McWrite(Session, MC_INTERFACE, MC_INTERFACE_START);
  }
  *Retry = TRUE;
  if (WaitForChipBits(Session, &InterfaceStartWait, MC_BLOCK + MC_INTERFACE, MC_INTERFACE_STARTING,
                      0, 0) != DRAM_WAIT_MET) {
    return FALSE;
  }
  return (McRead(Session, MC_PHY_STATUS) & MC_PHY_STATUS_START_FAILED) == 0;
}

VOID StartDramInterface(DramSession *Session) {
  McWrite(Session, MC_INTERFACE, MC_INTERFACE_START);
  BOOLEAN Retry = FALSE;
  if (DramPoll(Session, &InterfaceRetriesWait, AttemptInterfaceStart, &Retry) == DRAM_WAIT_MET) {
    McWrite(Session, MC_INTERFACE, MC_INTERFACE_RUN);
  }
}

UINT32 TestDram(DramSession *Session) {
  McWrite(Session, MC_TEST_LENGTH, 0x0000FFFFu);
  McWrite(Session, MC_TEST_PATTERN, 0xFF00FF00u);
  return QuickTest(Session);
}

// Probes 1 MiB above the 512 MiB, 256 MiB and 128 MiB marks and 1 MiB into the memory, written
// from the highest down, so that a smaller memory's address wrap lets a lower probe overwrite the
// higher ones; the highest probe that survives gives the size.
struct SizeProbe {
  UINT32 Address;
  UINT32 Word;
};
static CONST SizeProbe SizeProbes[] = {
    {CHIP_DRAM_CLASS40 + 0x20100000u, 0x41424344u},  // code 3: 1 GiB or more
    {CHIP_DRAM_CLASS40 + 0x10100000u, 0x35363738u},  // code 2: 512 MiB
    {CHIP_DRAM_CLASS40 + 0x08100000u, 0x292A2B2Cu},  // code 1: 256 MiB
    {CHIP_DRAM_CLASS40 + 0x00100000u, 0x1D1E1F10u},  // code 0: 128 MiB or less
};
#define SIZE_PROBE_COUNT 4

VOID DetectDramSize(DramSession *Session, UINT32 SizeBytes) {
  UINT32 Config = McRead(Session, MC_CONFIG) & ~MC_CONFIG_SIZE_MASK;
  UINT32 Timing = McRead(Session, MC_TIMING_B) & ~MC_TIMING_B_SIZE_BYTE;
  for (UINT32 Index = 0; Index < SIZE_PROBE_COUNT; Index++) {
    WriteChipRegister(Session->RegisterBase, SizeProbes[Index].Address, SizeProbes[Index].Word);
  }
  UINT32 Code = 0;
  for (UINT32 Index = 0; Index + 1 < SIZE_PROBE_COUNT; Index++) {
    if (ReadChipRegister(Session->RegisterBase, SizeProbes[Index].Address) ==
        SizeProbes[Index].Word) {
      Code = SIZE_PROBE_COUNT - 1 - Index;
      break;
    }
  }
  McWrite(Session, MC_CONFIG, Config | Code);
  McWrite(Session, MC_TIMING_B, Timing | ((SizeBytes >> (8 * Code)) & MC_TIMING_B_SIZE_BYTE));
  QEL_LOG(LOG_PROGRESS, "memory: size code %d", Code);
}

VOID FinishDramStart(DramSession *Session) {
  UINT32 Config = McRead(Session, MC_CONFIG);
  McWrite(Session, MC_CONFIG, Config | MC_CONFIG_INIT_START);
  WaitForChipBits(Session, &InitDoneWait, MC_BLOCK + MC_CONFIG, MC_CONFIG_INIT_DONE,
                  MC_CONFIG_INIT_DONE, 0);
  McWrite(Session, MC_CONFIG, Config | MC_CONFIG_RUN);
}
