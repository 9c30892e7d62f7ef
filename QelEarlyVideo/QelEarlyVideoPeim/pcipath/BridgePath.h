// The bridge path that makes the graphics function reachable: rows from the host outwards, each
// with the register settings OR-ed into its function.
#pragma once

#include "../qelpi/QelPiBase.h"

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
// The walk over VideoBridgePath, then FindVideoDevice: returns the graphics function's address,
// or 0 when none answers, in which case the root port's bridge control is put back as it was
// read before the walk.
UINT32 ProgramVideoBridgePath(VOID);

#define ROOT_PORT_ADDRESS 0x000E5000u  // 00:1C.5
#define FIRST_BUS_ON_PATH 0x0F          // the ASPEED bridge's bus, the root port's secondary
#define LAST_BUS_ON_PATH 0x10           // the graphics function's, every bridge's subordinate
#define PCI_BRIDGE_CONTROL 0x3E
