#include "BaseLib.h"

extern "C" {
// The compiler may turn loops and aggregate copies into calls of these; the module provides them.
VOID *memcpy(VOID *Destination, CONST VOID *Source, size_t Length);
VOID *memmove(VOID *Destination, CONST VOID *Source, size_t Length);
VOID *memset(VOID *Buffer, int Value, size_t Length);
int memcmp(CONST VOID *Left, CONST VOID *Right, size_t Length);
}

VOID *CopyMem(VOID *Destination, CONST VOID *Source, UINTN Length) {
  volatile UINT8 *To = (volatile UINT8 *)Destination;
  CONST volatile UINT8 *From = (CONST volatile UINT8 *)Source;
  // The volatile byte loop keeps the compiler from turning this body back into a memcpy call.
  if (To == From || Length == 0) {
    return Destination;
  }
  // Going upwards is right when the destination starts below the source or past its end. Otherwise
  // the tail would be overwritten before it is read: moving 4 bytes from offset 0 to offset 2 must
  // start with the last byte.
  if (To < From || To >= From + Length) {
    for (UINTN Index = 0; Index < Length; Index++) {
      To[Index] = From[Index];
    }
  } else {
    for (UINTN Index = Length; Index > 0; Index--) {
      To[Index - 1] = From[Index - 1];
    }
  }
  return Destination;
}

VOID *SetMem(VOID *Buffer, UINTN Length, UINT8 Value) {
  volatile UINT8 *To = (volatile UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    To[Index] = Value;
  }
  return Buffer;
}

VOID *ZeroMem(VOID *Buffer, UINTN Length) { return SetMem(Buffer, Length, 0); }

INTN CompareMem(CONST VOID *Left, CONST VOID *Right, UINTN Length) {
  CONST UINT8 *A = (CONST UINT8 *)Left;
  CONST UINT8 *B = (CONST UINT8 *)Right;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (A[Index] != B[Index]) {
      // Bytes compare as unsigned values, so 0x80 against 0x7F gives 1.
      return (INTN)A[Index] - (INTN)B[Index];
    }
  }
  return 0;
}

VOID CopyGuid(EFI_GUID *Destination, CONST EFI_GUID *Source) {
  CopyMem(Destination, Source, sizeof(EFI_GUID));
}

// Four 32-bit words, compared without assuming alignment.
BOOLEAN CompareGuid(CONST EFI_GUID *Left, CONST EFI_GUID *Right) {
  for (UINTN Word = 0; Word < 4; Word++) {
    if (ReadUnaligned32((CONST UINT8 *)Left + 4 * Word) !=
        ReadUnaligned32((CONST UINT8 *)Right + 4 * Word)) {
      return FALSE;
    }
  }
  return TRUE;
}

UINTN AsciiStrLen(CONST CHAR8 *String) {
  UINTN Length = 0;
  while (String[Length] != 0) {
    Length++;
  }
  return Length;
}

INTN AsciiStrCmp(CONST CHAR8 *Left, CONST CHAR8 *Right) {
  while (*Left != 0 && *Left == *Right) {
    Left++;
    Right++;
  }
  return (INTN)(UINT8)*Left - (INTN)(UINT8)*Right;
}

#if defined(QEL_FIRMWARE_BUILD) || defined(QEL_EDK2_BUILD)
// In firmware nothing else defines these (the module links no library that would); on a hosted
// build the C library does.
extern "C" {
VOID *memcpy(VOID *Destination, CONST VOID *Source, size_t Length) {
  return CopyMem(Destination, Source, Length);
}
VOID *memmove(VOID *Destination, CONST VOID *Source, size_t Length) {
  return CopyMem(Destination, Source, Length);
}
VOID *memset(VOID *Buffer, int Value, size_t Length) {
  return SetMem(Buffer, Length, (UINT8)Value);
}
int memcmp(CONST VOID *Left, CONST VOID *Right, size_t Length) {
  return (int)CompareMem(Left, Right, Length);
}
}
#endif

// Only 32-bit divisions and shifts, so that no optimisation level calls a helper (__udivdi3,
// __lshrdi3). The high half divides directly; its remainder and the low half then go through a
// bitwise long division, whose partial remainder stays below the divisor except for the one bit
// that the carry holds.
UINT64 DivU64x32(UINT64 Dividend, UINT32 Divisor) {
  if (Divisor == 0) {
    return 0;
  }
  UINT32 High = (UINT32)(Dividend >> 32);
  UINT32 Low = (UINT32)Dividend;
  UINT32 QuotientHigh = High / Divisor;
  UINT32 Remainder = High % Divisor;
  UINT32 QuotientLow = 0;
  for (int Bit = 31; Bit >= 0; Bit--) {
    UINT32 Carry = Remainder >> 31;
    Remainder = (Remainder << 1) | ((Low >> Bit) & 1);
    QuotientLow <<= 1;
    if (Carry != 0 || Remainder >= Divisor) {
      Remainder -= Divisor;
      QuotientLow |= 1;
    }
  }
  return ((UINT64)QuotientHigh << 32) | QuotientLow;
}
