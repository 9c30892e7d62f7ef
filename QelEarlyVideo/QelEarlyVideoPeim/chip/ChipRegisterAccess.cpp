#include "ChipRegisterAccess.h"

#include "../platform/PlatformServices.h"

UINT8 ReadIndexedRegister(UINT16 IndexPort, UINT8 Index, UINT8 Mask) {
  PortWrite8(IndexPort, Index);
  return (UINT8)(PortRead8((UINT16)(IndexPort + 1)) & Mask);
}

VOID ModifyIndexedRegister(UINT16 IndexPort, UINT8 Index, UINT8 KeepMask, UINT8 SetBits) {
  PortWrite8(IndexPort, Index);
  UINT8 Old = PortRead8((UINT16)(IndexPort + 1));
  // The set bits are not masked: callers place them outside the kept bits.
  PortWrite8((UINT16)(IndexPort + 1), (UINT8)((Old & KeepMask) | SetBits));
}

VOID WriteIndexedRegister(UINT16 IndexPort, UINT8 Index, UINT8 Value) {
  PortWrite8(IndexPort, Index);
  PortWrite8((UINT16)(IndexPort + 1), Value);
}

// The page is selected again on every access: the window is device state that nothing in the
// module tracks, so remembering it would go wrong as soon as anyone else moved it.
static UINT32 SelectWindowPage(UINT32 RegisterBase, UINT32 ChipAddress) {
  MemoryWrite32(RegisterBase + CHIP_WINDOW_PAGE, ChipAddress & 0xFFFF0000u);
  MemoryWrite32(RegisterBase + CHIP_WINDOW_ENABLE, 1);
  return RegisterBase + CHIP_WINDOW_DATA + (ChipAddress & 0xFFFFu);
}

UINT32 ReadChipRegister(UINT32 RegisterBase, UINT32 ChipAddress) {
  return MemoryRead32(SelectWindowPage(RegisterBase, ChipAddress));
}

VOID WriteChipRegister(UINT32 RegisterBase, UINT32 ChipAddress, UINT32 Value) {
  MemoryWrite32(SelectWindowPage(RegisterBase, ChipAddress), Value);
}
