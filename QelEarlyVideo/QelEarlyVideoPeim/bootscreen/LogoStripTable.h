// The boot picture's 48 strip files, in drawing order from the top of the screen. Each strip is
// one screen line wide and 16 lines high, so entry k covers lines 16k to 16k + 15.
#pragma once

#include "../qelpi/QelPiBase.h"

#define LOGO_STRIP_COUNT 48u
#define LOGO_STRIP_WIDTH 1024u
#define LOGO_STRIP_HEIGHT 16u

struct LogoStripEntry {
  EFI_GUID FileName;
  UINT16 X;
  UINT16 Y;
};

extern CONST LogoStripEntry LogoStripTable[LOGO_STRIP_COUNT];
