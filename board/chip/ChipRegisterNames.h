#pragma once
// The graphics chip's memory-controller (MC 0xNN = chip address 0x1E6E0000 + 0xNN) and
// system-control (SC 0xNN = 0x1E6E2000 + 0xNN) registers that the board models, each named once
// with the fields the model gives meaning to.
#include <cstdint>

namespace board {
namespace mc {

constexpr uint32_t Protection = 0x00;      // key; reads 1 once accepted
constexpr uint32_t Config = 0x04;          // bits 0-1 size code, bit 5 DDR2 organisation
constexpr uint32_t ConfigStartRequest = 1u << 12;
constexpr uint32_t ConfigStartDone = 1u << 19;   // read-only: set a while after bit 12
constexpr uint32_t ConfigOrganisation = 1u << 5;  // class 20 DDR2: the wider organisation
constexpr uint32_t ConfigPhaseOffsetFeature = 1u << 10;  // class 20: kept by some controllers
constexpr uint32_t Refresh = 0x0C;         // bit 0 refresh on
constexpr uint32_t RefreshEnable = 1u << 0;
constexpr uint32_t TimingA = 0x10;         // class 20: timing word A
constexpr uint32_t TimingB = 0x14;         // low byte: size-dependent timing; early: command
constexpr uint32_t DelayControl = 0x18;    // class 20: lane setting, delay group
constexpr uint32_t DelayControlGroup = 0x1F;           // bit 4 group, bits 0-3 sub-setting
constexpr uint32_t DelayControlApplyPhases = 1u << 15; // falling edge applies MC 0x68 bits 0-15
constexpr uint32_t DelayControlLaneShift = 16;         // bits 16-20 lane setting
constexpr uint32_t DelayControlSelector = 1u << 23;    // lane selector
constexpr uint32_t DelayControlMeasureEnable = 1u << 21;
constexpr uint32_t DelayControlMeasureStart = 1u << 28;
constexpr uint32_t LaneSettingOf(uint32_t control) { return control >> DelayControlLaneShift & 31; }
constexpr uint32_t LaneSelectorOf(uint32_t control) { return (control & DelayControlSelector) ? 1 : 0; }
constexpr uint32_t DelayGroupOf(uint32_t control) { return (control & DelayControlGroup) >> 4; }
constexpr uint32_t DelaySubSettingOf(uint32_t control) { return control & DelayControlGroup & 15; }
constexpr uint32_t PhaseStatus = 0x1C;     // class 20: bits 16-23 phase status
constexpr uint8_t PhaseStatusPass = 0xD7;
constexpr uint8_t PhaseStatusExact = 0x96;  // where the eye says so; every passing status holds its bits
constexpr uint8_t PhaseStatusFail = 0x12;
constexpr uint32_t ModeCommand = 0x28;     // class 20: bit 0 issue, bits 1-2 mode register
constexpr uint32_t ModeWord = 0x2C;        // class 20: mode register (MR) value
constexpr uint32_t ExtendedModeWord = 0x30;  // class 20: extended mode register (EMR) value
constexpr uint32_t PowerControl = 0x34;    // class 20: bit 0 memory clock enable
constexpr uint32_t InitControl = 0x24;     // early: bits 0-1 = 3 start the memory
constexpr uint32_t RefreshTiming = 0x28;   // early: bit 0 refresh on
constexpr uint32_t Interface = 0x60;       // bit 0 start (clears when done); class 20 phase offset
constexpr uint32_t InterfaceStart = 1u << 0;
constexpr uint32_t DelayLine = 0x64;       // class 20: scan length, enable pair
constexpr uint32_t DelayWord = 0x68;       // early: four byte-lane delays; class 20 phases, lanes
constexpr uint32_t TestControl = 0x70;     // test engine control and status
constexpr uint32_t TestControlMode = 7u << 3;  // bits 3-5: the run's mode
constexpr uint32_t TestLength = 0x74;
constexpr uint32_t TestResult = 0x78;      // failing data bits of the last compare run
constexpr uint32_t TestPattern = 0x7C;
constexpr uint32_t DeskewLane0 = 0x80;     // class 20: per-bit deskew fields, bit 31 measured
constexpr uint32_t MeasurementDone = 1u << 31;
constexpr uint32_t DeskewLane1 = 0x84;
// A bit's deskew field in MC 0x80 or 0x84: three bits from bit 3 x `bit`, signed.
constexpr int DeskewField(uint32_t word, unsigned bit) {
  int field = static_cast<int>(word >> (3 * bit) & 7);
  return field >= 4 ? field - 8 : field;
}
constexpr uint32_t Measurement = 0x8C;     // class 20: phase-offset measurement
constexpr uint32_t EarlyAccess = 0x100;    // early revisions: 8-bit access key, reads it back
constexpr uint32_t PhyControl = 0x120;     // early with calibration: reads 0x5061 once started
constexpr uint32_t EarlyHandshake = 0x140; // revisions below 0x10: the handshake CRD0 mirrors
constexpr uint32_t ClockDelay = 0x2C0;     // class 40 set B: bits 8-15 calibrated
constexpr uint32_t DataDelay = 0x2CC;      // class 40 set B: byte per lane (bits 0-7, 8-15)
constexpr uint32_t PhyStatus = 0x300;      // bits 17 and 19: the last interface start failed
constexpr uint32_t PhyStartFailed = (1u << 17) | (1u << 19);
constexpr uint32_t ReadMargin = 0x3D0;     // class 40 set B: margin per lane (bits 0-7, 8-15)

}  // namespace mc

namespace sc {

constexpr uint32_t Protection = 0x00;
constexpr uint32_t ClockControl = 0x08;
constexpr uint32_t ClockStop = 0x0C;
constexpr uint32_t MemoryClock = 0x20;
constexpr uint32_t Handshake = 0x40;   // bits 6-7: memory running and ready, shown in CRD0
constexpr uint32_t Strap = 0x70;       // read-only, from chip.strap
constexpr uint32_t StrapClockChoice = 1u << 23;
constexpr uint32_t StrapParameterSetB = 1u << 24;  // class 40 set B; class 20: DDR2
constexpr uint32_t StrapTimingShift = 25;          // class 20: two bits

}  // namespace sc
}  // namespace board
