/** @file
  Stand-in: processor bindings of an IA32 build, with the names and types EDK2 builds use.
**/
#ifndef __PROCESSOR_BIND_H__
#define __PROCESSOR_BIND_H__

#define MDE_CPU_IA32

#pragma pack()

typedef unsigned long long  UINT64;
typedef long long           INT64;
typedef unsigned int        UINT32;
typedef int                 INT32;
typedef unsigned short      UINT16;
typedef unsigned short      CHAR16;
typedef short               INT16;
typedef unsigned char       BOOLEAN;
typedef unsigned char       UINT8;
typedef char                CHAR8;
typedef signed char         INT8;

typedef UINT32  UINTN;
typedef INT32   INTN;

#define MAX_BIT      0x80000000
#define MAX_2_BITS   0xC0000000
#define MAX_ADDRESS  0xFFFFFFFF
#define MAX_ALLOC_ADDRESS  MAX_ADDRESS
#define MAX_INTN     ((INTN)0x7FFFFFFF)
#define MAX_UINTN    ((UINTN)0xFFFFFFFF)
#define MIN_INTN     (((INTN)-2147483647) - 1)

#define CPU_STACK_ALIGNMENT  sizeof(UINTN)
#define DEFAULT_PAGE_ALLOCATION_GRANULARITY  (0x1000)
#define RUNTIME_PAGE_ALLOCATION_GRANULARITY  (0x1000)

#if defined (_MSC_EXTENSIONS)
#define EFIAPI  __cdecl
#elif defined (__GNUC__) || defined (__clang__)
#define EFIAPI  __attribute__((cdecl))
#else
#define EFIAPI
#endif

#define ASM_PFX(name)  name
#define FUNCTION_ENTRY_POINT(FunctionPointer)  (VOID *)(UINTN)(FunctionPointer)

#endif
