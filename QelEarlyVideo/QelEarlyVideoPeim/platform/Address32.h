// Shared platform records hold 32-bit addresses. On IA-32 a pointer is such an address; on a
// 64-bit host every object that lands in such a field lives below 4 GiB, and a value that does
// not fit is a fault that must not pass silently.
#pragma once

#include "../qelpi/QelPiBase.h"

inline UINT32 AddressOf(CONST VOID *Pointer) {
  UINTN Value = (UINTN)Pointer;
#if UINTPTR_MAX > 0xFFFFFFFFu
  if (Value > 0xFFFFFFFFu) {
    __builtin_trap();
  }
#endif
  return (UINT32)Value;
}

template <typename T>
inline T *PointerFrom(UINT32 Address) {
  return (T *)(UINTN)Address;
}

// Function pointers stored in 32-bit table words.
template <typename F>
inline UINT32 FunctionAddressOf(F Function) {
  return AddressOf((CONST VOID *)Function);
}

template <typename F>
inline F FunctionFrom(UINT32 Address) {
  return (F)(UINTN)Address;
}
