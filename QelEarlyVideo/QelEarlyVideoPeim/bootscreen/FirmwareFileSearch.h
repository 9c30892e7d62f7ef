// Finding files by name in the two flash windows, and decoding a strip file's LZMA section.
#pragma once

#include "../pi/PiBase.h"

#define LOGO_STRIP_OUTPUT_SIZE 49156u
#define LOGO_SCRATCH_SIZE 16384u

EFI_STATUS ReadDefaultLogoChecksum(UINT16 *Checksum);
EFI_STATUS ReadLogoFingerprint(UINT16 *Fingerprint, UINT8 *Flag);
EFI_STATUS ExtractStripFile(CONST EFI_GUID *FileName, VOID *Scratch, VOID *Output);
