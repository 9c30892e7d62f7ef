// The graphics hand-off structures: the PEI graphics PPI, the graphics information HOB and the
// graphics device information HOB of the PI specification, and the graphics output mode
// information of the UEFI specification that they carry, written from the public documents.
#pragma once

#include "QelPiBase.h"

// EFI_GRAPHICS_PIXEL_FORMAT
#define PixelRedGreenBlueReserved8BitPerColor 0u
#define PixelBlueGreenRedReserved8BitPerColor 1u
#define PixelBitMask 2u
#define PixelBltOnly 3u

struct EFI_PIXEL_BITMASK {
  UINT32 RedMask;
  UINT32 GreenMask;
  UINT32 BlueMask;
  UINT32 ReservedMask;
};

struct EFI_GRAPHICS_OUTPUT_MODE_INFORMATION {
  UINT32 Version;
  UINT32 HorizontalResolution;
  UINT32 VerticalResolution;
  UINT32 PixelFormat;  // EFI_GRAPHICS_PIXEL_FORMAT, an enumeration: 32 bits
  EFI_PIXEL_BITMASK PixelInformation;
  UINT32 PixelsPerScanLine;
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) == 36, "mode information is 36 bytes");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelFormat) == 12, "pixel format at 12");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelInformation) == 16, "masks at 16");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelsPerScanLine) == 32, "pixels per line at 32");

// EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE: filled by the PPI's GetMode in the caller's memory.
struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE {
  UINT32 MaxMode;
  UINT32 Mode;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info;
  UINTN SizeOfInfo;
  EFI_PHYSICAL_ADDRESS FrameBufferBase;
  UINTN FrameBufferSize;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
// IA-32: pointers and UINTN are 4 bytes; the 64-bit base sits at 16 with either packing rule.
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, Info) == 8, "Info at 8 on IA-32");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, SizeOfInfo) == 12, "SizeOfInfo at 12 on IA-32");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, FrameBufferBase) == 16, "base at 16 on IA-32");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, FrameBufferSize) == 24, "size at 24 on IA-32");
#endif

// EFI_PEI_GRAPHICS_PPI, GUID 6ECD1463-4A4A-461B-AF5F-5A33E3B2162B.
typedef EFI_STATUS(EFIAPI *EFI_PEI_GRAPHICS_INIT)(VOID *GraphicsPolicyPtr);
typedef EFI_STATUS(EFIAPI *EFI_PEI_GRAPHICS_GET_MODE)(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *Mode);
struct EFI_PEI_GRAPHICS_PPI {
  EFI_PEI_GRAPHICS_INIT GraphicsPpiInit;
  EFI_PEI_GRAPHICS_GET_MODE GraphicsPpiGetMode;
};
inline constexpr EFI_GUID PeiGraphicsPpiGuid = {
    0x6ECD1463, 0x4A4A, 0x461B, {0xAF, 0x5F, 0x5A, 0x33, 0xE3, 0xB2, 0x16, 0x2B}};

// EFI_PEI_GRAPHICS_INFO_HOB: the data of a GUID HOB named 39F62CCE-6825-4669-BB56-541ABA753A07.
struct EFI_PEI_GRAPHICS_INFO_HOB {
  EFI_PHYSICAL_ADDRESS FrameBufferBase;
  UINT32 FrameBufferSize;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION GraphicsMode;
};
static_assert(offsetof(EFI_PEI_GRAPHICS_INFO_HOB, FrameBufferSize) == 8, "frame-buffer size at 8");
static_assert(offsetof(EFI_PEI_GRAPHICS_INFO_HOB, GraphicsMode) == 12, "mode information at 12");
static_assert(sizeof(EFI_PEI_GRAPHICS_INFO_HOB) == 48, "graphics information is 48 bytes");
inline constexpr EFI_GUID PeiGraphicsInfoHobGuid = {
    0x39F62CCE, 0x6825, 0x4669, {0xBB, 0x56, 0x54, 0x1A, 0xBA, 0x75, 0x3A, 0x07}};

// EFI_PEI_GRAPHICS_DEVICE_INFO_HOB: the data of a GUID HOB named
// E5CB2AC9-D35D-4430-936E-1DE332478DE7. A field of all ones means "not known".
struct EFI_PEI_GRAPHICS_DEVICE_INFO_HOB {
  UINT16 VendorId;
  UINT16 DeviceId;
  UINT16 SubsystemVendorId;
  UINT16 SubsystemId;
  UINT8 RevisionId;
  UINT8 BarIndex;
};
static_assert(offsetof(EFI_PEI_GRAPHICS_DEVICE_INFO_HOB, SubsystemVendorId) == 4, "subsystem vendor at 4");
static_assert(offsetof(EFI_PEI_GRAPHICS_DEVICE_INFO_HOB, SubsystemId) == 6, "subsystem at 6");
static_assert(offsetof(EFI_PEI_GRAPHICS_DEVICE_INFO_HOB, RevisionId) == 8, "revision at 8");
static_assert(offsetof(EFI_PEI_GRAPHICS_DEVICE_INFO_HOB, BarIndex) == 9, "BAR index at 9");
static_assert(sizeof(EFI_PEI_GRAPHICS_DEVICE_INFO_HOB) == 10, "device information is 10 bytes");
inline constexpr EFI_GUID PeiGraphicsDeviceInfoHobGuid = {
    0xE5CB2AC9, 0xD35D, 0x4430, {0x93, 0x6E, 0x1D, 0xE3, 0x32, 0x47, 0x8D, 0xE7}};
