// What the calibration operations of the revision-0x20 class share: the running value of the
// lane-control register, the phase-change pulse, and the bounds of the searches that repeat
// until the chip gives a usable result.
#pragma once

#include "DramClass20.h"
#include "DramSearchRules.h"
#include "DramTestEngine.h"

// MC 0x18 as the sequences leave it running; bit 15 is pulsed around each phase change.
#define LANE_CONTROL_RUNNING 0x130u
// MC 0x64 below its enable pair: kept when the delay line is reset.
#define DELAY_LINE_BELOW_ENABLE 0x0003FFFFu
// MC 0x18 bits 0-4: delay group (bit 4) and sub-setting (bits 0-3).
#define DELAY_GROUP_BITS (MC_LANE_CONTROL_DELAY_GROUP | MC_LANE_CONTROL_SUB_SETTING)
// Engine test lengths (MC 0x74) of the searches.
#define LANE_SETTING_TEST_LENGTH 0x3FFu
#define DESKEW_TEST_LENGTH 0xFFFu
#define DELAY_GROUP_TEST_LENGTH 0xFFFu
#define CENTRING_TEST_LENGTH 0xFFFFu
// MC 0x0C once the lane setting is chosen.
#define LANE_SETTING_REFRESH 0x5C01u

// Both lane delays of MC 0x68 at Delay, above the phases in Low.
constexpr UINT32 BothLaneDelays(UINT32 Delay, UINT32 Low) {
  return (Delay << MC_DELAY_LANE1_SHIFT) | (Delay << MC_DELAY_LANE0_SHIFT) | Low;
}

// MC 0x18 = 0x8130, then 0x130.
VOID PulsePhaseChange(CONST DramSession *Session);
// CalibrateDataPath after the deskew: both lane delays centred in their windows of the lane sweep.
VOID CentreLaneDelays(DramParameterSet *Set);

// How a delay scan judges each delay: the sweep (its pass mask has one bit per window), the test
// length it runs with, and whether MC 0x00 is read after each delay change.
struct DelayScanKind {
  UINT32 (*Sweep)(DramSession *Session);
  UINT32 TestLength;
  BOOLEAN ReadBack;
};
#define DELAY_SCAN_PASSES_TO_STOP 10

// Both lane delays over 0-75 at the phases Low (MC 0x68 bits 0-15); window i takes every delay
// at which bit i of the sweep's mask is set. A failing delay ends the scan once ten have passed.
VOID ScanDelayWindows(DramSession *Session, CONST DelayScanKind *Kind, UINT32 Low,
                      DelayWindow *Windows, UINT32 WindowCount);
