// The GUID-defined-section handlers for LZMA-compressed sections and the decoder adapter below
// them. Output and scratch are the caller's; nothing here allocates.
//
// The section is a plain readable pointer; its own size field (the 24-bit Size, or ExtendedSize
// when Size reads 0xFFFFFF) is its extent, and nothing beyond it is read. The caller must make the
// common header readable: 4 bytes, 8 in the extended form.
//
// Status codes of both handlers:
//   EFI_SUCCESS            decoded (or sized) as the header says
//   EFI_INVALID_PARAMETER  the section is not an LZMA section (foreign SectionDefinitionGuid, no
//                          output written), a null argument, or the decoder rejected the stream
//                          (bad properties, corrupt or short data, scratch exhausted)
//   EFI_VOLUME_CORRUPTED   the section's framing is inconsistent: its size is smaller than its own
//                          header, DataOffset points into the header or past the end, or fewer
//                          than the 13 bytes of the LZMA header follow DataOffset
//   EFI_UNSUPPORTED        the stream declares a decoded size of 2^32 bytes or more
#pragma once

#include "../qelpi/QelPiFirmwareVolume.h"

#define LZMA_SCRATCH_SIZE 0x10000u
#define LZMA_HEADER_SIZE 13u

// On EFI_SUCCESS: OutputBufferSize is the decoded size, ScratchBufferSize LZMA_SCRATCH_SIZE.
// SectionAttribute is written once the GUID matched, also when the stream then proves unusable.
EFI_STATUS EFIAPI GetCompressedSectionInfo(CONST VOID *InputSection, UINT32 *OutputBufferSize,
                                           UINT32 *ScratchBufferSize, UINT16 *SectionAttribute);

// Decodes into the buffer *OutputBuffer points to, which must hold the size GetCompressedSectionInfo
// reported; the pointer itself is left as it is. ScratchBuffer must hold LZMA_SCRATCH_SIZE bytes.
EFI_STATUS EFIAPI ExtractCompressedSection(CONST VOID *InputSection, VOID **OutputBuffer,
                                           VOID *ScratchBuffer, UINT32 *AuthenticationStatus);

// The same decoding over a scratch buffer of ScratchBufferSize bytes. The decoder is never handed
// more than that, so a stream whose probability tables do not fit fails with
// EFI_INVALID_PARAMETER like any other decoding error.
EFI_STATUS ExtractCompressedSectionBounded(CONST VOID *InputSection, VOID **OutputBuffer,
                                           VOID *ScratchBuffer, UINT32 ScratchBufferSize,
                                           UINT32 *AuthenticationStatus);
