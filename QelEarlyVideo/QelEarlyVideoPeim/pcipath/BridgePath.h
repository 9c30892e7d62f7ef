// The bridge path that makes the graphics function reachable: rows from the host outwards, each
// with the register settings it sets or ORs into its function.
#pragma once

#include "../qelpi/QelPiBase.h"

// How a setting meets what the register holds. Flag-like registers (command, bridge control) take
// the mask OR-ed in, keeping bits another agent set; address registers (window bases and limits,
// BARs) take the mask as their value, since an address OR-ed into another is a third address: a
// bridge that powers on with its windows closed by a base above the limit (QEMU's: I/O base 0xF0,
// memory base 0xFFF0) would keep them closed.
enum BridgeSettingKind : UINT8 {
  SETTING_OR,
  SETTING_VALUE,
};

struct BridgeRegisterSetting {
  UINT8 Register;
  UINT8 OrMask;
  UINT8 Kind = SETTING_OR;
};

// What a row's function must answer before anything is written to it. A function that answers
// otherwise is not the board's: it, and every row beyond it, is left untouched.
enum BridgePathIdentity : UINT8 {
  PATH_IDENTITY_ANY,                // no check: the caller vouches for the row
  PATH_IDENTITY_TYPE1_BRIDGE,       // a PCI bridge (class 06:04) with a type-1 header
  PATH_IDENTITY_PCI_TO_PCI_BRIDGE,  // class 06:04:00
  PATH_IDENTITY_IDS,                // the row's VendorId and DeviceId
};

struct BridgePathEntry {
  UINT8 Bus;
  UINT8 Device;
  UINT8 Function;
  UINT16 VendorId;
  UINT16 DeviceId;
  CONST BridgeRegisterSetting *Settings;
  UINT8 Identity = PATH_IDENTITY_ANY;
};

extern const BridgePathEntry VideoBridgePath[];

// Rows a walk can put back; a longer table is walked only this far.
#define BRIDGE_PATH_MAX_ROWS 8

// Where a walk ended: Open when every row answered as its Identity asks and was programmed;
// otherwise FailedRow is the first row that did not, and the walk has put back every register it
// had written (the host register and the bus numbers), so the hardware is as it found it. A failed
// row that answered is logged as a stranger (ForeignFunction.h).
struct BridgePathResult {
  BOOLEAN Open;
  UINT8 FailedRow;
  BOOLEAN FailedRowAnswered;  // something answered at the failed row (its device ID not all ones)
};

// The platform registers that PrepareVideoDecode writes, as it found them, so that a bring-up
// that finds no device can put them back.
struct PlatformDecodeState {
  UINT16 Register10C;
  UINT16 Register108;
  BOOLEAN Written10C;
  BOOLEAN Written108;
};

VOID PrepareVideoDecode(PlatformDecodeState *Saved);
VOID RestorePlatformDecode(CONST PlatformDecodeState *Saved);
BridgePathResult ProgramBridgePath(CONST BridgePathEntry *Path);
// The walk over VideoBridgePath, then FindVideoDevice: returns the graphics function's address,
// or 0 when none answers, in which case nothing the walk wrote is left changed.
UINT32 ProgramVideoBridgePath(VOID);
// As ProgramVideoBridgePath, with the walk's result for a caller that wants to know why.
UINT32 ProgramVideoBridgePathWithResult(BridgePathResult *Result);

// Whether the function at Function answers as Identity asks (VendorId and DeviceId for
// PATH_IDENTITY_IDS). One that answers otherwise is logged as a stranger (ForeignFunction.h).
BOOLEAN PathFunctionIs(UINT32 Function, UINT8 Identity, UINT16 VendorId, UINT16 DeviceId);

#define ROOT_PORT_ADDRESS 0x000E5000u  // 00:1C.5
#define ASPEED_BRIDGE_ADDRESS 0x00F00000u  // 0F:00.0
#define FIRST_BUS_ON_PATH 0x0F          // the ASPEED bridge's bus, the root port's secondary
#define LAST_BUS_ON_PATH 0x10           // the graphics function's, every bridge's subordinate
#define PCI_BRIDGE_CONTROL 0x3E
