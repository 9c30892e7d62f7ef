// The guided-section handler table other boot components read: a GUID HOB with 0x194 data bytes.
#pragma once

#include "../qelpi/QelPiHob.h"

#define SECTION_HANDLER_TABLE_SIGNATURE 0x49484550u  // "PEHI"
#define SECTION_HANDLER_CAPACITY 16
#define SECTION_HANDLER_TABLE_DATA_SIZE 0x194

struct GuidedSectionHandlerTable {
  UINT32 Signature;
  UINT32 Count;
  UINT32 GuidTable;        // 32-bit address: always data + 0x14
  UINT32 DecodeTable;      // data + 0x114
  UINT32 GetInfoTable;     // data + 0x154
  EFI_GUID Guid[SECTION_HANDLER_CAPACITY];
  UINT32 DecodeHandler[SECTION_HANDLER_CAPACITY];
  UINT32 GetInfoHandler[SECTION_HANDLER_CAPACITY];
};

static_assert(offsetof(GuidedSectionHandlerTable, Count) == 0x04, "count at 4");
static_assert(offsetof(GuidedSectionHandlerTable, GuidTable) == 0x08, "GUID table pointer at 8");
static_assert(offsetof(GuidedSectionHandlerTable, DecodeTable) == 0x0C, "decode pointer at 0xC");
static_assert(offsetof(GuidedSectionHandlerTable, GetInfoTable) == 0x10, "info pointer at 0x10");
static_assert(offsetof(GuidedSectionHandlerTable, Guid) == 0x14, "GUIDs at 0x14");
static_assert(offsetof(GuidedSectionHandlerTable, DecodeHandler) == 0x114, "decoders at 0x114");
static_assert(offsetof(GuidedSectionHandlerTable, GetInfoHandler) == 0x154, "info at 0x154");
static_assert(sizeof(GuidedSectionHandlerTable) == SECTION_HANDLER_TABLE_DATA_SIZE, "0x194 bytes");
static_assert(sizeof(EFI_HOB_GUID_TYPE) + SECTION_HANDLER_TABLE_DATA_SIZE == 0x1AC,
              "HOB length 0x1AC");

// The LZMA section record: a GUID HOB named by the LZMA section GUID holding that GUID.
struct LzmaSectionRecord {
  EFI_HOB_GUID_TYPE Header;
  EFI_GUID Guid;
};
static_assert(sizeof(LzmaSectionRecord) == 40, "LZMA section record HOB is 40 bytes");
