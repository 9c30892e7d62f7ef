// The plain helpers every part of the module uses. The module links no C library, so these are
// its own; the byte copy and fill also serve as memcpy/memmove/memset for compiler-generated calls.
#pragma once

#include "../qelpi/QelPiBase.h"

VOID *CopyMem(VOID *Destination, CONST VOID *Source, UINTN Length);  // overlap-safe
VOID *ZeroMem(VOID *Buffer, UINTN Length);
VOID *SetMem(VOID *Buffer, UINTN Length, UINT8 Value);
INTN CompareMem(CONST VOID *Left, CONST VOID *Right, UINTN Length);

VOID CopyGuid(EFI_GUID *Destination, CONST EFI_GUID *Source);
BOOLEAN CompareGuid(CONST EFI_GUID *Left, CONST EFI_GUID *Right);

UINTN AsciiStrLen(CONST CHAR8 *String);
INTN AsciiStrCmp(CONST CHAR8 *Left, CONST CHAR8 *Right);

// Unaligned little-endian loads from plain memory (HOBs, records); flash goes through the
// platform layer instead.
inline UINT16 ReadUnaligned16(CONST VOID *Address) {
  CONST UINT8 *Bytes = (CONST UINT8 *)Address;
  return (UINT16)(Bytes[0] | (Bytes[1] << 8));
}
inline UINT32 ReadUnaligned32(CONST VOID *Address) {
  CONST UINT8 *Bytes = (CONST UINT8 *)Address;
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) |
         ((UINT32)Bytes[3] << 24);
}

// 64-by-32-bit division without the compiler's helper routines (__udivdi3, and the 64-bit shifts
// __ashldi3 and __lshrdi3 that an IA-32 compiler optimising for size calls), which firmware lacks.
UINT64 DivU64x32(UINT64 Dividend, UINT32 Divisor);
