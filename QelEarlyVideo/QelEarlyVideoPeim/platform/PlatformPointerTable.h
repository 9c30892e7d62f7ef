// The pointer table that platform modules share through MM7: a GUID HOB of 0x120 bytes whose
// layout other modules rely on.
#pragma once

#include "../qelpi/QelPiHob.h"

#define POINTER_TABLE_SLOT_COUNT 13
#define POINTER_TABLE_REGISTER_ACCESS_SLOT 2
#define POINTER_TABLE_HOB_LENGTH 0x120

#define POINTER_TABLE_RELOCATION_OFFSET 0x70
#define POINTER_TABLE_RELOCATION_STEP 12

// Slot i's relocation address is the 32-bit word at data offset 0x70 + 12 i; the last step is
// cut short by the end of the table, so the area is kept as bytes and read word by word.
struct PlatformPointerTable {
  UINT64 Slot[POINTER_TABLE_SLOT_COUNT];
  UINT8 Reserved68[8];
  UINT8 RelocationArea[0x108 - POINTER_TABLE_RELOCATION_OFFSET];
};

static_assert(offsetof(PlatformPointerTable, Slot) == 0x00, "slots at 0");
static_assert(offsetof(PlatformPointerTable, Reserved68) == 0x68, "reserved at 0x68");
static_assert(offsetof(PlatformPointerTable, RelocationArea) == POINTER_TABLE_RELOCATION_OFFSET,
              "relocations at 0x70");
static_assert(POINTER_TABLE_RELOCATION_OFFSET + POINTER_TABLE_RELOCATION_STEP * 12 + 4 <= 0x108,
              "the last relocation word lies inside the table");
static_assert(sizeof(PlatformPointerTable) == 264, "264 data bytes");
static_assert(sizeof(EFI_HOB_GUID_TYPE) + sizeof(PlatformPointerTable) == POINTER_TABLE_HOB_LENGTH,
              "HOB length 0x120");

// The platform object in slot 2 leads, through the 32-bit word at byte 0x24F, to a function
// table whose entry 3 maps a register request to its memory-mapped address.
#define REGISTER_ACCESS_OBJECT_TABLE_OFFSET 0x24F
#define REGISTER_ACCESS_ADDRESS_ENTRY 3

struct RegisterAddressRequest {
  UINT32 Address;  // (bus << 20) | (device << 15) | (function << 12) | register
  UINT32 Segment;
  UINT32 Kind;  // 0x00000200: a memory-mapped configuration register
  UINT32 Reserved;
};
static_assert(sizeof(RegisterAddressRequest) == 16, "request is 16 bytes");
static_assert(offsetof(RegisterAddressRequest, Segment) == 4, "segment at 4");
static_assert(offsetof(RegisterAddressRequest, Kind) == 8, "kind at 8");

#define REGISTER_ADDRESS_REQUEST_KIND 0x00000200u

typedef UINT32(EFIAPI *REGISTER_ADDRESS_FUNCTION)(RegisterAddressRequest *Request);
