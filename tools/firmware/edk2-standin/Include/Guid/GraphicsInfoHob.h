/** @file
  Stand-in: the graphics information and graphics device information HOBs, with the names EDK2
  builds use.
**/
#ifndef _GRAPHICS_INFO_HOB_GUID_H_
#define _GRAPHICS_INFO_HOB_GUID_H_

#include <Protocol/GraphicsOutput.h>

#define EFI_PEI_GRAPHICS_INFO_HOB_GUID \
  { 0x39f62cce, 0x6825, 0x4669, { 0xbb, 0x56, 0x54, 0x1a, 0xba, 0x75, 0x3a, 0x07 } }

#define EFI_PEI_GRAPHICS_DEVICE_INFO_HOB_GUID \
  { 0xe5cb2ac9, 0xd35d, 0x4430, { 0x93, 0x6e, 0x1d, 0xe3, 0x32, 0x47, 0x8d, 0xe7 } }

typedef struct {
  EFI_PHYSICAL_ADDRESS                    FrameBufferBase;
  UINT32                                  FrameBufferSize;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION    GraphicsMode;
} EFI_PEI_GRAPHICS_INFO_HOB;

typedef struct {
  UINT16    VendorId;
  UINT16    DeviceId;
  UINT16    SubsystemVendorId;
  UINT16    SubsystemId;
  UINT8     RevisionId;
  UINT8     BarIndex;
} EFI_PEI_GRAPHICS_DEVICE_INFO_HOB;

extern EFI_GUID  gEfiGraphicsInfoHobGuid;
extern EFI_GUID  gEfiGraphicsDeviceInfoHobGuid;

#endif
