// The two parameter sets of the revision-0x40 class, as data.
#include "DramClass40.h"

CONST DramParameterTable DramParameterSetA = {
    .TimingA = 0x64604D38u,
    .TimingB = 0x29690599u,
    .LaneControl = 0x00000300u,
    .TimingC = 0x00000000u,
    .TimingD = 0x00000000u,
    .Mode = 0x02181E70u,
    .ExtendedMode = 0x00000040u,
    .Phy214 = 0x00000024u,
    .PhyTiming = {0x02001300u, 0x0E0000A0u, 0x000E001Bu, 0x35B8C105u, 0x08090408u, 0x9B000800u,
                  0x0E400A00u},
    .SizeBytes = 0x9971452Fu,
    .ClockSetting = 0x000071C1u,
};

CONST DramParameterTable DramParameterSetB = {
    .TimingA = 0x63604E37u,
    .TimingB = 0xE97AFA99u,
    .LaneControl = 0x00019000u,
    .TimingC = 0x08000000u,
    .TimingD = 0x00000400u,
    .Mode = 0x00000410u,
    .ExtendedMode = 0x00000101u,
    .Phy214 = 0x00000024u,
    .PhyTiming = {0x03002900u, 0x0E0000A0u, 0x000E001Cu, 0x35B8C106u, 0x08080607u, 0x9B000900u,
                  0x0E400A00u},
    .SizeBytes = 0x99714545u,
    .ClockSetting = 0x000071C1u,
};
