#include "BridgePath.h"

#include "../platform/BuildSettings.h"
#include "../platform/DebugLog.h"
#include "../platform/PciConfig.h"
#include "../platform/PeiServicesLib.h"
#include "../platform/PlatformServices.h"
#include "FrameBufferBase.h"
#include "VideoDevice.h"

#define PCI_CLASS_PCI_TO_PCI_BRIDGE 0x060400u
#define ASPEED_BRIDGE_DEVICE_ID 0x1150

// An extended register is reachable only through the platform's register-access service; when
// no service is there yet, the access is skipped rather than made through address 0.
static UINT32 PlatformRegister(UINT8 Bus, UINT32 Device, UINT32 Function, UINT32 Register) {
  return PciExpressRegisterAddress(0, Bus, Device, Function, Register);
}

VOID PrepareVideoDecode(VOID) {
  UINT32 Address = PlatformRegister(0x1F, 0x1D, 1, 0x10C);
  if (Address != 0) {
    MemoryWrite16(Address, 0x04DA);
  }
  Address = PlatformRegister(0x1F, 0x1D, 1, 0x108);
  if (Address != 0) {
    MemoryWrite16(Address, 0x0901);
  }
  SetFrameBufferBase(DEFAULT_FRAME_BUFFER_BASE);
}

static BOOLEAN IsTerminatingRow(CONST BridgePathEntry *Row) {
  return Row->Bus == 0 && Row->Device == 0 && Row->Function == 0 && Row->VendorId == 0 &&
         Row->DeviceId == 0 && Row->Settings == NULL;
}

// Bus registers are written only when they differ, so a path that another module has already
// numbered the same way sees no bus-number writes at all.
static VOID SetBusNumber(PciConfigAddress Register, UINT8 Wanted) {
  if (PciConfigRead8(Register) != Wanted) {
    PciConfigWrite8(Register, Wanted);
    (VOID) PciConfigRead8(Register);
  }
}

static VOID ApplySettings(PciConfigAddress Function, CONST BridgeRegisterSetting *Settings) {
  if (Settings == NULL) {
    return;
  }
  for (; Settings->Register != 0 || Settings->OrMask != 0; Settings++) {
    PciConfigAddress Register = Function + Settings->Register;
    PciConfigWrite8(Register, (UINT8)(PciConfigRead8(Register) | Settings->OrMask));
    (VOID) PciConfigRead8(Register);
  }
}

// The subsystem registers of both ASPEED functions take writes only while unlocked. The graphics
// function is locked again afterwards; the bridge gets the ID on both sides of a lock-unlock cycle
// and stays unlocked.
static VOID WriteGraphicsSubsystemId(PciConfigAddress Function) {
  PciConfigWrite32(Function + 0x80, PciConfigUnlock);
  PciConfigWrite32(Function + 0x2C, BoardSubsystemId);
  PciConfigWrite32(Function + 0x80, 0);
}

static VOID WriteBridgeSubsystemId(PciConfigAddress Function) {
  PciConfigWrite32(Function + 0x40, PciConfigUnlock);
  PciConfigWrite32(Function + 0xC4, BoardSubsystemId);
  PciConfigWrite32(Function + 0x40, PciConfigLock);
  PciConfigWrite32(Function + 0x40, PciConfigUnlock);
  PciConfigWrite32(Function + 0xC4, BoardSubsystemId);
}

VOID ProgramBridgePath(CONST BridgePathEntry *Path) {
  UINT32 HostRegister = PlatformRegister(0, 0, 0, 0x108);
  if (HostRegister != 0) {
    MemoryWrite16(HostRegister, (UINT16)(MemoryRead16(HostRegister) | 0x8000));
  }

  for (CONST BridgePathEntry *Row = Path; !IsTerminatingRow(Row); Row++) {
    PciConfigAddress Function = PciAddress(Row->Bus, Row->Device, Row->Function, 0);
    // The hardware's answer decides, not the table: an absent function reads all ones and
    // matches no class and no device ID.
    UINT16 DeviceId = PciConfigRead16(Function + 0x02);
    UINT32 ClassWord = PciConfigRead32(Function + 0x08);
    if ((ClassWord >> 8) == PCI_CLASS_PCI_TO_PCI_BRIDGE) {
      SetBusNumber(Function + 0x18, Row->Bus);
      SetBusNumber(Function + 0x19, Row[1].Bus);
      SetBusNumber(Function + 0x1A, LAST_BUS_ON_PATH);
      // Every walk says it, the console's re-walks too: a detail.
      QEL_LOG(LOG_DETAIL, .Text("pci: bridge ").Pci(Function).Text(" takes buses ")
                                .Hex(Row[1].Bus, 2).Text("-").Hex(LAST_BUS_ON_PATH, 2));
    }
    ApplySettings(Function, Row->Settings);
    if (DeviceId == VIDEO_DEVICE_ID) {
      WriteGraphicsSubsystemId(Function);
    }
    if (DeviceId == ASPEED_BRIDGE_DEVICE_ID) {
      WriteBridgeSubsystemId(Function);
    }
  }
}

static UINT8 ReadRootPortBridgeControl(VOID) {
  return PciConfigRead8(ROOT_PORT_ADDRESS + PCI_BRIDGE_CONTROL);
}

static VOID RestoreRootPortBridgeControl(UINT8 BridgeControl) {
  PciConfigWrite8(ROOT_PORT_ADDRESS + PCI_BRIDGE_CONTROL, BridgeControl);
}

// The walk opens VGA forwarding on the root port. With no graphics function behind it, that would
// take legacy VGA decoding away from whatever VGA device the board does have, so the root port's
// bridge control goes back to what it held; every other write of the walk stays.
UINT32 ProgramVideoBridgePath(VOID) {
  UINT8 BridgeControl = ReadRootPortBridgeControl();
  ProgramBridgePath(VideoBridgePath);
  UINT32 Address = FindVideoDevice(VIDEO_VENDOR_ID, VIDEO_DEVICE_ID);
  if (Address == 0) {
    RestoreRootPortBridgeControl(BridgeControl);
  }
  return Address;
}
