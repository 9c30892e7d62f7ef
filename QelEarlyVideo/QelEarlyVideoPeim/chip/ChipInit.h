// Chip enable and the memory phase that dispatches to the DRAM initialisation of the chip's class.
#pragma once

#include "VideoDeviceContext.h"

#define CHIP_INIT_ENABLE 0x01
#define CHIP_INIT_MEMORY 0x02

VOID InitializeChip(VideoDeviceContext *Context, UINT8 Phases);
VOID EnableVgaDecode(VOID);
