#include "BridgePath.h"

#include "../platform/BuildSettings.h"
#include "../platform/DebugLog.h"
#include "../platform/PciConfig.h"
#include "../platform/PeiServicesLib.h"
#include "../platform/PlatformServices.h"
#include "ForeignFunction.h"
#include "VideoDevice.h"

#define PCI_CLASS_PCI_TO_PCI_BRIDGE 0x060400u
#define PCI_CLASS_BRIDGE_SUBCLASS_PCI 0x0604u
#define PCI_HEADER_TYPE 0x0E
#define PCI_HEADER_LAYOUT_MASK 0x7F  // bit 7 only says the device has more functions
#define PCI_HEADER_TYPE1 0x01
#define ASPEED_BRIDGE_DEVICE_ID 0x1150
#define HOST_REGISTER_PATH_ENABLE 0x8000

// An extended register is reachable only through the platform's register-access service; when
// no service is there yet, the access is skipped rather than made through address 0.
static UINT32 PlatformRegister(UINT8 Bus, UINT32 Device, UINT32 Function, UINT32 Register) {
  return PciExpressRegisterAddress(0, Bus, Device, Function, Register);
}

// Each register is read before it is written, so that a bring-up that finds no device can put it
// back (RestorePlatformDecode).
static VOID WritePlatformRegister(UINT32 Address, UINT16 Value, UINT16 *Before, BOOLEAN *Written) {
  *Written = FALSE;
  if (Address != 0) {
    *Before = MemoryRead16(Address);
    MemoryWrite16(Address, Value);
    *Written = TRUE;
  }
}

VOID PrepareVideoDecode(PlatformDecodeState *Saved) {
  WritePlatformRegister(PlatformRegister(0x1F, 0x1D, 1, 0x10C), 0x04DA, &Saved->Register10C,
                        &Saved->Written10C);
  WritePlatformRegister(PlatformRegister(0x1F, 0x1D, 1, 0x108), 0x0901, &Saved->Register108,
                        &Saved->Written108);
}

// In the reverse order of the writes; the addresses are looked up again, as every access does.
VOID RestorePlatformDecode(CONST PlatformDecodeState *Saved) {
  if (Saved->Written108) {
    UINT32 Address = PlatformRegister(0x1F, 0x1D, 1, 0x108);
    if (Address != 0) {
      MemoryWrite16(Address, Saved->Register108);
    }
  }
  if (Saved->Written10C) {
    UINT32 Address = PlatformRegister(0x1F, 0x1D, 1, 0x10C);
    if (Address != 0) {
      MemoryWrite16(Address, Saved->Register10C);
    }
  }
}

static BOOLEAN IsTerminatingRow(CONST BridgePathEntry *Row) {
  return Row->Bus == 0 && Row->Device == 0 && Row->Function == 0 && Row->VendorId == 0 &&
         Row->DeviceId == 0 && Row->Settings == NULL;
}

static BOOLEAN IsType1Bridge(UINT32 ClassWord, UINT8 HeaderType) {
  return (ClassWord >> 16) == PCI_CLASS_BRIDGE_SUBCLASS_PCI &&
         (HeaderType & PCI_HEADER_LAYOUT_MASK) == PCI_HEADER_TYPE1;
}

// The walk has read the device ID and the class word already; only what they do not tell is read
// here.
static BOOLEAN RowAnswers(CONST BridgePathEntry *Row, PciConfigAddress Function, UINT16 DeviceId,
                          UINT32 ClassWord) {
  switch (Row->Identity) {
    case PATH_IDENTITY_TYPE1_BRIDGE:
      return IsType1Bridge(ClassWord, PciConfigRead8(Function + PCI_HEADER_TYPE));
    case PATH_IDENTITY_PCI_TO_PCI_BRIDGE:
      return (ClassWord >> 8) == PCI_CLASS_PCI_TO_PCI_BRIDGE;
    case PATH_IDENTITY_IDS:
      return DeviceId == Row->DeviceId && PciConfigRead16(Function + 0x00) == Row->VendorId;
    default:
      return TRUE;
  }
}

// Reads in a fixed order (the class word before the header type), never as arguments of one call,
// whose order the compiler may choose.
static BOOLEAN FunctionAnswersAs(UINT32 Function, UINT8 Identity, UINT16 VendorId, UINT16 DeviceId) {
  switch (Identity) {
    case PATH_IDENTITY_TYPE1_BRIDGE: {
      UINT32 ClassWord = PciConfigRead32(Function + 0x08);
      return IsType1Bridge(ClassWord, PciConfigRead8(Function + PCI_HEADER_TYPE));
    }
    case PATH_IDENTITY_PCI_TO_PCI_BRIDGE:
      return (PciConfigRead32(Function + 0x08) >> 8) == PCI_CLASS_PCI_TO_PCI_BRIDGE;
    case PATH_IDENTITY_IDS:
      return PciConfigRead16(Function + 0x00) == VendorId &&
             PciConfigRead16(Function + 0x02) == DeviceId;
    default:
      return TRUE;
  }
}

// A function that is not the board's is logged (LogForeignFunction passes over one that does not
// answer at all).
BOOLEAN PathFunctionIs(UINT32 Function, UINT8 Identity, UINT16 VendorId, UINT16 DeviceId) {
  if (FunctionAnswersAs(Function, Identity, VendorId, DeviceId)) {
    return TRUE;
  }
  LogForeignFunction(Function);
  return FALSE;
}

// What the numbering of one row changed: the bus registers 0x18-0x1A it wrote and what they held.
struct RowNumbering {
  PciConfigAddress Function;
  UINT16 DeviceId;
  UINT8 Before[3];
  UINT8 Written;  // bit n: register 0x18 + n was written
};

// Bus registers are written only when they differ, so a path that another module has already
// numbered the same way sees no bus-number writes at all.
static VOID SetBusNumber(RowNumbering *Numbering, UINT8 Index, UINT8 Wanted) {
  PciConfigAddress Register = Numbering->Function + 0x18 + Index;
  UINT8 Held = PciConfigRead8(Register);
  if (Held != Wanted) {
    Numbering->Before[Index] = Held;
    Numbering->Written |= (UINT8)(1u << Index);
    PciConfigWrite8(Register, Wanted);
    (VOID) PciConfigRead8(Register);
  }
}

// From the outermost row inwards, so that each function is still reachable through the numbers
// of the rows before it when its own are put back.
static VOID RestoreBusNumbers(CONST RowNumbering *Rows, UINTN Count) {
  while (Count-- > 0) {
    for (UINT8 Index = 3; Index-- > 0;) {
      if ((Rows[Count].Written & (1u << Index)) != 0) {
        PciConfigWrite8(Rows[Count].Function + 0x18 + Index, Rows[Count].Before[Index]);
      }
    }
  }
}

static VOID ApplySettings(PciConfigAddress Function, CONST BridgeRegisterSetting *Settings) {
  if (Settings == NULL) {
    return;
  }
  for (; Settings->Register != 0 || Settings->OrMask != 0; Settings++) {
    PciConfigAddress Register = Function + Settings->Register;
    // The register is read in both kinds, so a walk over power-on registers makes the same
    // accesses either way.
    UINT8 Held = PciConfigRead8(Register);
    PciConfigWrite8(Register, Settings->Kind == SETTING_VALUE ? Settings->OrMask
                                                              : (UINT8)(Held | Settings->OrMask));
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

// Two passes. The first checks each row's function and numbers the bridges, which is all it takes
// to reach the next row; nothing else is written until every row has answered as the board has it.
// A row that does not (nothing there, or a function that is not the board's) ends the walk, and the
// bus numbers and the host register go back to what they held: a path with nothing at its end, or
// with a stranger on it, is left as it was found. The second pass applies the settings and the
// subsystem IDs, from the host outwards.
BridgePathResult ProgramBridgePath(CONST BridgePathEntry *Path) {
  BridgePathResult Result = {TRUE, 0, FALSE};
  UINT32 HostRegister = PlatformRegister(0, 0, 0, 0x108);
  UINT16 HostBefore = 0;
  if (HostRegister != 0) {
    HostBefore = MemoryRead16(HostRegister);
    MemoryWrite16(HostRegister, (UINT16)(HostBefore | HOST_REGISTER_PATH_ENABLE));
  }

  RowNumbering Rows[BRIDGE_PATH_MAX_ROWS];
  UINTN Count = 0;
  for (CONST BridgePathEntry *Row = Path; !IsTerminatingRow(Row) && Count < BRIDGE_PATH_MAX_ROWS;
       Row++) {
    PciConfigAddress Function = PciAddress(Row->Bus, Row->Device, Row->Function, 0);
    // The hardware's answer decides, not the table: an absent function reads all ones and
    // matches no class and no device ID.
    UINT16 DeviceId = PciConfigRead16(Function + 0x02);
    UINT32 ClassWord = PciConfigRead32(Function + 0x08);
    if (!RowAnswers(Row, Function, DeviceId, ClassWord)) {
      Result.Open = FALSE;
      Result.FailedRow = (UINT8)Count;
      Result.FailedRowAnswered = DeviceId != 0xFFFF;
      if (Result.FailedRowAnswered) {
        LogForeignFunction(Function);
      }
      break;
    }
    RowNumbering *Numbering = &Rows[Count++];
    Numbering->Function = Function;
    Numbering->DeviceId = DeviceId;
    Numbering->Written = 0;
    if ((ClassWord >> 8) == PCI_CLASS_PCI_TO_PCI_BRIDGE) {
      SetBusNumber(Numbering, 0, Row->Bus);
      SetBusNumber(Numbering, 1, Row[1].Bus);
      SetBusNumber(Numbering, 2, LAST_BUS_ON_PATH);
      // Every walk says it, the console's re-walks too: a detail.
      QEL_LOG(LOG_DETAIL, "pci: bridge %p takes buses %2-%2",
          Function, Row[1].Bus, LAST_BUS_ON_PATH);
    }
  }

  if (!Result.Open) {
    RestoreBusNumbers(Rows, Count);
    if (HostRegister != 0 && (HostBefore & HOST_REGISTER_PATH_ENABLE) == 0) {
      MemoryWrite16(HostRegister, HostBefore);
    }
    return Result;
  }

  for (UINTN Index = 0; Index < Count; Index++) {
    ApplySettings(Rows[Index].Function, Path[Index].Settings);
    if (Rows[Index].DeviceId == VIDEO_DEVICE_ID) {
      WriteGraphicsSubsystemId(Rows[Index].Function);
    }
    if (Rows[Index].DeviceId == ASPEED_BRIDGE_DEVICE_ID) {
      WriteBridgeSubsystemId(Rows[Index].Function);
    }
  }
  return Result;
}

UINT32 ProgramVideoBridgePathWithResult(BridgePathResult *Result) {
  *Result = ProgramBridgePath(VideoBridgePath);
  if (!Result->Open) {
    return 0;
  }
  return FindVideoDevice(VIDEO_VENDOR_ID, VIDEO_DEVICE_ID);
}

UINT32 ProgramVideoBridgePath(VOID) {
  BridgePathResult Result;
  return ProgramVideoBridgePathWithResult(&Result);
}
