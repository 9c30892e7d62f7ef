// A function that answers where the board has one of the module's own (00:1C.5, 0F:00.0, 10:00.0,
// 00:1F.2) but is not what the board has there. The module writes nothing to it; this is how the
// platform learns why.
#pragma once

#include "../qelpi/QelPiStatusCode.h"

// HOB data of a stranger, one HOB for each place where the module first met one. Later meetings at
// the same place only count (saturating): the placement check meets a stranger before every
// character, and a report each time would reach the module's checkpoint listener, whose characters
// meet it again.
struct ForeignFunctionRecord {
  UINT32 Function;   // its configuration address (bus, device, function; register 0)
  UINT16 VendorId;
  UINT16 DeviceId;
  UINT32 ClassWord;  // class, sub-class, interface, revision (register 0x08)
  UINT16 Meetings;   // this one included
  UINT16 Reserved;
};
static_assert(sizeof(ForeignFunctionRecord) == 16, "HOB data keeps HOB lengths 8-byte multiples");

// Reported with the first meeting at each place: a minor error of the local console, whose path holds a
// function the module does not support.
#define FOREIGN_FUNCTION_TYPE (EFI_ERROR_CODE | EFI_ERROR_MINOR)
#define FOREIGN_FUNCTION_VALUE (EFI_PERIPHERAL_LOCAL_CONSOLE | EFI_P_EC_NOT_SUPPORTED)

// Records and reports Function as met (reading its IDs and class for the record). A function that
// does not answer (vendor ID all ones) is no stranger, only absent, and is not logged.
VOID LogForeignFunction(UINT32 Function);
