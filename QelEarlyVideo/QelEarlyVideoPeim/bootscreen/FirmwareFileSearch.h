// Finding files by name in the two flash windows, and decoding a strip file's LZMA section.
//
// Flash is read only through the platform layer, and no lookup reads outside the volume it walks,
// however the volume, file and section headers lie:
//   - a volume is walked only when FvLength holds at least the smallest real header
//     (FLASH_VOLUME_MIN_HEADER_LENGTH), the volume ends at or below 4 GiB, and HeaderLength lies
//     between that minimum and FvLength; anything else ends the volume before its first file;
//   - a file is looked at only when its header fits below the volume's end; a file whose Size is
//     smaller than its own header or runs past the volume's end breaks the file list, and the
//     walk of that volume ends there (a Size of 0 or 0xFFFFF9-0xFFFFFF ends it as well);
//   - sections are read only when their 4-byte header lies inside the file, and the section that
//     is decoded must lie wholly inside the file.
// Only valid files count: a file whose state byte, read with its volume's erase polarity, says it
// was deleted or not completely written is stepped over by its size, as any reader of a PI volume
// does, so an updated file is found in its new copy and not in the deleted old one.
// After a volume's walk ends without a result the scan goes on 16 bytes after its FileSystemGuid.
#pragma once

#include "FlashLayout.h"

// The IntegrityCheck word of the first default logo file in the main firmware window.
// EFI_SUCCESS, EFI_NOT_FOUND, or EFI_INVALID_PARAMETER for a null Checksum.
EFI_STATUS ReadDefaultLogoChecksum(UINT16 *Checksum);

// The stored fingerprint and flag byte of the first fingerprint file in the logo data window
// whose signature matches; a file too short to hold the flag byte is passed over like one with
// another signature. EFI_SUCCESS, EFI_NOT_FOUND, or EFI_INVALID_PARAMETER for a null argument.
EFI_STATUS ReadLogoFingerprint(UINT16 *Fingerprint, UINT8 *Flag);

// Decodes the first GUID-defined section of the first file named FileName in the logo data
// window that has one; files of that name without such a section are passed over. Scratch holds
// LOGO_SCRATCH_SIZE bytes and the decoder is never handed more; Output holds
// LOGO_STRIP_OUTPUT_SIZE bytes. The first GUID-defined section found ends the search whatever its
// decoding gives:
//   EFI_SUCCESS            Output holds exactly LOGO_STRIP_OUTPUT_SIZE decoded bytes
//   EFI_NOT_FOUND          no file of that name with a GUID-defined section
//   EFI_BUFFER_TOO_SMALL   the stream declares more than LOGO_STRIP_OUTPUT_SIZE bytes; nothing
//                          is decoded
//   EFI_BAD_BUFFER_SIZE    the stream declares fewer bytes than a whole strip; nothing is decoded,
//                          so no strip is ever drawn from what the buffer held before
//   EFI_VOLUME_CORRUPTED   the section runs past its file's end or is smaller than its own header,
//                          or its DataOffset does not leave room for the stream header
//   EFI_DEVICE_ERROR       the platform cannot map the section as readable memory
//   EFI_INVALID_PARAMETER  not an LZMA section, the decoder rejected the stream (bad properties,
//                          corrupt or truncated data, tables larger than the scratch buffer), or
//                          a null argument
//   EFI_UNSUPPORTED        the stream declares 2^32 bytes or more
EFI_STATUS ExtractStripFile(CONST EFI_GUID *FileName, VOID *Scratch, VOID *Output);
