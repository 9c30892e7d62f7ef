// Status-code values and the string extended data of the PI specification (volume 3), written
// from the public document.
#pragma once

#include "QelPiBase.h"

#ifdef QEL_EDK2_BUILD
// The PI names below are MdePkg's: Pi/PiStatusCode.h (through PiPei.h) and this GUID header.
#include <Guid/StatusCodeDataTypeId.h>
#else
// Severity, ORed into an EFI_ERROR_CODE type.
#define EFI_ERROR_MINOR 0x40000000u
#define EFI_ERROR_MAJOR 0x80000000u
#define EFI_ERROR_UNRECOVERED 0x90000000u

// Class and subclass of a status-code value (bits 24-31 and 16-23).
#define EFI_PERIPHERAL 0x01000000u
#define EFI_PERIPHERAL_LOCAL_CONSOLE (EFI_PERIPHERAL | 0x00030000u)

// Error operations common to every peripheral subclass.
#define EFI_P_EC_NON_SPECIFIC 0x00000000u
#define EFI_P_EC_DISABLED 0x00000001u
#define EFI_P_EC_NOT_SUPPORTED 0x00000002u
#define EFI_P_EC_NOT_DETECTED 0x00000003u
#define EFI_P_EC_NOT_CONFIGURED 0x00000004u
#define EFI_P_EC_INTERFACE_ERROR 0x00000005u
#define EFI_P_EC_CONTROLLER_ERROR 0x00000006u
#define EFI_P_EC_INPUT_ERROR 0x00000007u
#define EFI_P_EC_OUTPUT_ERROR 0x00000008u
#define EFI_P_EC_RESOURCE_CONFLICT 0x00000009u

// EFI_STRING_TYPE
#define EfiStringAscii 0u
#define EfiStringUnicode 1u
#define EfiStringToken 2u

struct EFI_STATUS_CODE_STRING_TOKEN {
  VOID *Handle;  // EFI_HII_HANDLE
  UINT16 Token;  // EFI_STRING_ID
};

union EFI_STATUS_CODE_STRING {
  CONST CHAR8 *Ascii;
  CONST CHAR16 *Unicode;
  EFI_STATUS_CODE_STRING_TOKEN Hii;
};

// Passed by pointer within one address space, so its pointers have the caller's native width.
struct EFI_STATUS_CODE_STRING_DATA {
  EFI_STATUS_CODE_DATA DataHeader;
  UINT32 StringType;  // EFI_STRING_TYPE
  EFI_STATUS_CODE_STRING String;
};
#endif  // QEL_EDK2_BUILD

// The value of gEfiStatusCodeDataTypeStringGuid, under a name of the module's own so that no
// symbol of a GUID library is needed: the extended data is an EFI_STATUS_CODE_STRING_DATA.
inline constexpr EFI_GUID EfiStatusCodeDataTypeStringGuid = {
    0x92D11080, 0x496F, 0x4D95, {0xBE, 0x7E, 0x03, 0x74, 0x88, 0x38, 0x2B, 0x0A}};

// The layout the module fills, checked against whichever header declared it.
static_assert(sizeof(EFI_STATUS_CODE_DATA) == 20, "status-code data header is 20 bytes");
static_assert(offsetof(EFI_STATUS_CODE_STRING_DATA, StringType) == 20, "string type follows the header");
static_assert(offsetof(EFI_STATUS_CODE_STRING_DATA, String) == 24, "string follows its type");
