// The bridge path that makes the graphics function reachable: rows from the host outwards, each
// with the register settings OR-ed into its function.
#pragma once

#include "../pi/PiBase.h"

struct BridgeRegisterSetting {
  UINT8 Register;
  UINT8 OrMask;
};

struct BridgePathEntry {
  UINT8 Bus;
  UINT8 Device;
  UINT8 Function;
  UINT16 VendorId;
  UINT16 DeviceId;
  CONST BridgeRegisterSetting *Settings;
};

extern const BridgePathEntry VideoBridgePath[];

VOID PrepareVideoDecode(VOID);
VOID ProgramBridgePath(CONST BridgePathEntry *Path);
VOID ProgramVideoBridgePath(VOID);
