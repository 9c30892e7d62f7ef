// Setting a named display mode on the chip.
#pragma once

#include "../chip/VideoDeviceContext.h"

BOOLEAN SetMode(VideoDeviceContext *Context, CONST CHAR8 *ModeName, UINT32 Options);
