// Where the boot picture's files live in flash and how the fingerprint file is laid out: shared by
// the lookups and by whatever builds the volumes they read.
#pragma once

#include "../qelpi/QelPiBase.h"

#define LOGO_STRIP_OUTPUT_SIZE 49156u
#define LOGO_SCRATCH_SIZE 16384u

// The windows bound the position of a volume's FileSystemGuid (volume base + 16), not the volume.
#define LOGO_DATA_WINDOW_START 0xFFA90000u
#define LOGO_DATA_WINDOW_END 0xFFAB0000u
#define MAIN_FIRMWARE_WINDOW_START 0xFF121000u
#define MAIN_FIRMWARE_WINDOW_END 0xFFA90000u
#define FLASH_SCAN_STEP 16u

// The fixed volume header, one block-map entry and the terminating entry: the least any real
// volume carries, and more than the header fields the walk reads.
#define FLASH_VOLUME_MIN_HEADER_LENGTH 0x48u

// Fingerprint file: its first section's payload starts with the signature.
#define LOGO_FINGERPRINT_SIGNATURE_OFFSET 28u
#define LOGO_FINGERPRINT_VALUE_OFFSET 48u
#define LOGO_FINGERPRINT_FLAG_OFFSET 50u
#define LOGO_FINGERPRINT_MIN_FILE_SIZE (LOGO_FINGERPRINT_FLAG_OFFSET + 1u)
#define LOGO_FINGERPRINT_FLAG_CHECKED 0xFFu

inline constexpr EFI_GUID FirmwareFileSystem2Guid = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
inline constexpr EFI_GUID FirmwareFileSystem3Guid = {
    0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};
inline constexpr EFI_GUID DefaultLogoFileGuid = {
    0x7BB28B99, 0x61BB, 0x11D5, {0x9A, 0x5D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID LogoFingerprintFileGuid = {
    0x12D1D3A2, 0x99F7, 0x420B, {0xBC, 0x69, 0x8B, 0xB1, 0xD4, 0x92, 0xA3, 0x55}};
inline constexpr EFI_GUID LogoFingerprintSignatureGuid = {
    0x3EBE0285, 0x5458, 0x3AF9, {0xA1, 0xED, 0xD3, 0x55, 0xED, 0xB1, 0x00, 0xB9}};
