// Base types of the UEFI and PI specifications, written from the public documents.
//
// Two homes. In an EDK2 build (the INF defines QEL_EDK2_BUILD) the PI and UEFI names belong to
// MdePkg, whose PiPei.h the generated AutoGen.h has already brought into every source: the module
// takes them from there and declares only the names that are its own. In the module's own builds
// it declares them itself from <stdint.h> and <stddef.h>. <stdint.h> is never included under
// EDK2: without -ffreestanding a hosted compiler forwards it to the C library, which a firmware
// build machine need not have for IA-32; <stddef.h> is the compiler's own in either case.
#pragma once

#if __cplusplus < 201703L
#error "QelEarlyVideoPeim is C++17: GCC 11 and clang 16 or later compile .cpp as gnu++17 by default"
#endif

#include <stddef.h>

#ifdef QEL_EDK2_BUILD
#include <PiPei.h>
#else
#include <stdint.h>

#define EFIAPI
#define CONST const
#define IN
#define OUT
#define OPTIONAL

typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int32_t INT32;
typedef uintptr_t UINTN;
typedef intptr_t INTN;
typedef uint8_t BOOLEAN;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;
typedef uint64_t EFI_PHYSICAL_ADDRESS;

#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)

// The module's status is 32 bits wide on every target: IA-32 is its only real home, and the
// shared 32-bit records carry it as such.
typedef uint32_t EFI_STATUS;

#define EFI_ERROR_BIT 0x80000000u
#define EFI_ERROR(Status) (((EFI_STATUS)(Status) & EFI_ERROR_BIT) != 0)

#define EFI_SUCCESS ((EFI_STATUS)0)
#define EFI_LOAD_ERROR ((EFI_STATUS)0x80000001u)
#define EFI_INVALID_PARAMETER ((EFI_STATUS)0x80000002u)
#define EFI_UNSUPPORTED ((EFI_STATUS)0x80000003u)
#define EFI_BAD_BUFFER_SIZE ((EFI_STATUS)0x80000004u)
#define EFI_BUFFER_TOO_SMALL ((EFI_STATUS)0x80000005u)
#define EFI_NOT_READY ((EFI_STATUS)0x80000006u)
#define EFI_DEVICE_ERROR ((EFI_STATUS)0x80000007u)
#define EFI_OUT_OF_RESOURCES ((EFI_STATUS)0x80000009u)
#define EFI_VOLUME_CORRUPTED ((EFI_STATUS)0x8000000Au)
#define EFI_NOT_FOUND ((EFI_STATUS)0x8000000Eu)
#define EFI_ABORTED ((EFI_STATUS)0x80000015u)
#define EFI_NOT_AVAILABLE_YET ((EFI_STATUS)0x8000001Cu)

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};

// Status codes (PI volume 3).
typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;

#define EFI_STATUS_CODE_TYPE_MASK 0x000000FFu
#define EFI_PROGRESS_CODE 0x00000001u
#define EFI_ERROR_CODE 0x00000002u
#define EFI_DEBUG_CODE 0x00000003u
// Severities, classes and error codes are in PiStatusCode.h.

struct EFI_STATUS_CODE_DATA {
  UINT16 HeaderSize;
  UINT16 Size;
  EFI_GUID Type;
};
#endif  // QEL_EDK2_BUILD

// What the module's records assume, whichever header declared the types.
static_assert(sizeof(EFI_GUID) == 16, "EFI_GUID is 16 bytes");
static_assert(sizeof(EFI_STATUS) == 4, "the module's status is 32 bits wide");
