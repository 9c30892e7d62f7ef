// The three ways into the graphics chip: indexed VGA register files on fixed ports, and the
// chip's 32-bit address space through the 64 KiB window in the register BAR.
#pragma once

#include "../qelpi/QelPiBase.h"

#define VGA_ATTRIBUTE_PORT 0x3C0
#define VGA_MISC_OUTPUT_WRITE 0x3C2
#define VGA_ENABLE_PORT 0x3C3
#define VGA_SEQUENCER_INDEX 0x3C4
#define VGA_DAC_WRITE_INDEX 0x3C8
#define VGA_DAC_DATA 0x3C9
#define VGA_GRAPHICS_INDEX 0x3CE
#define VGA_CRTC_INDEX 0x3D4
#define VGA_INPUT_STATUS_1 0x3DA

#define CHIP_WINDOW_ENABLE 0xF000
#define CHIP_WINDOW_PAGE 0xF004
#define CHIP_WINDOW_DATA 0x10000

UINT8 ReadIndexedRegister(UINT16 IndexPort, UINT8 Index, UINT8 Mask);
VOID ModifyIndexedRegister(UINT16 IndexPort, UINT8 Index, UINT8 KeepMask, UINT8 SetBits);
VOID WriteIndexedRegister(UINT16 IndexPort, UINT8 Index, UINT8 Value);
UINT32 ReadChipRegister(UINT32 RegisterBase, UINT32 ChipAddress);
VOID WriteChipRegister(UINT32 RegisterBase, UINT32 ChipAddress, UINT32 Value);
