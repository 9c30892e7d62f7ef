// What the early boot screen shows, decided once per boot from three setup variables: the logo,
// the initialising line, the two markers, and the text colours other parts draw with.
#pragma once

#include "../qelpi/QelPiPeiServices.h"

#define SETUP_VARIABLE_SIZE 3803u
#define QUORVIN_SETUP_VARIABLE_SIZE 82u
#define INTEL_SETUP_VARIABLE_SIZE 556u

#define BOOT_SCREEN_DEFAULT_ATTRIBUTE 0xF0  // white on black

#define INITIALISING_LINE_ROW 38
#define MARKER_ROW 39
#define INITIALISING_DOT_COLUMN 23
#define ZIVAR_MARKER_COLUMN 112
#define DAZAR_MARKER_COLUMN 117

VOID ApplyBootScreenPolicy(CONST EFI_PEI_SERVICES **PeiServices);
