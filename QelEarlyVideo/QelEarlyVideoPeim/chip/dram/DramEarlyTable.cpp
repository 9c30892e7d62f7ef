// The early revisions' register table, as data.
#include "../../platform/BuildSettings.h"
#include "DramEarly.h"

CONST EarlyDramEntry EarlyDramTable[] = {
    {MC_EARLY_CONTROL, 0, 0x00000000u},
    {MC_CLOCK_SETTING, 0, 0x00004A21u},
    {EARLY_TABLE_DELAY, 0, 67},
    {MC_PROTECTION, 0, MemoryControllerKey},
    {MC_CONFIG, 0, 0x00000089u},
    {MC_ARBITER, 0, 0x22331353u},
    {MC_REFRESH, 0, 0x0D07000Bu},
    {MC_TIMING_A, 0, 0x11113333u},
    {MC_TIMING_C, 0, 0x00110350u},
    {MC_MODE_COMMAND, 0, 0x1E0828F0u},
    {MC_TIMING_D, 0, 0x00000001u},
    {MC_PHASE_STATUS, 0, 0x00000000u},
    {MC_TIMING_B, 0, 0x00000003u},
    {EARLY_TABLE_DELAY, 0, 67},
    {MC_LANE_CONTROL, 0, 0x00000131u},
    {MC_TIMING_B, 0, 0x00000001u},
    {EARLY_TABLE_DELAY, 0, 67},
    {MC_LANE_CONTROL, 0, 0x00000031u},
    {MC_TIMING_B, 0, 0x00000001u},
    {EARLY_TABLE_DELAY, 0, 67},
    {MC_MODE_COMMAND, 0, 0x1E0828F1u},
    {MC_TIMING_D, 0, 0x00000003u},
    {MC_MODE, 0, 0x1F0F28FBu},
    {MC_EXTENDED_MODE, 0, 0xFFFFFE01u},
    {EARLY_TABLE_END, 0, 0xFFFFFFFFu},
};
