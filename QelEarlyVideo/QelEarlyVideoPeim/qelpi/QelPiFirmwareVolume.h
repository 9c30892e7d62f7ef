// Firmware volume, FFS file and section layouts of the PI specification (volume 3).
// Only fields are declared; the module reads flash through the platform layer at these offsets.
#pragma once

#include "QelPiBase.h"

#define FV_HEADER_FILE_SYSTEM_GUID_OFFSET 0x10
#define FV_HEADER_FV_LENGTH_OFFSET 0x20
#define FV_HEADER_SIGNATURE_OFFSET 0x28
#define FV_HEADER_ATTRIBUTES_OFFSET 0x2C
#define FV_HEADER_HEADER_LENGTH_OFFSET 0x30
#define FV_HEADER_CHECKSUM_OFFSET 0x32
#define FV_HEADER_REVISION_OFFSET 0x37
#define FV_HEADER_BLOCK_MAP_OFFSET 0x38
// Under EDK2 these PI names are MdePkg's (Pi/PiFirmwareVolume.h and Pi/PiFirmwareFile.h).
#ifndef QEL_EDK2_BUILD
#define EFI_FVH_SIGNATURE 0x4856465Fu  // "_FVH"
#define EFI_FVB2_ERASE_POLARITY 0x00000800u  // erased bits read 1; file state bits are cleared
#endif

#define FFS_FILE_NAME_OFFSET 0x00
#define FFS_FILE_INTEGRITY_CHECK_OFFSET 0x10
#define FFS_FILE_TYPE_OFFSET 0x12
#define FFS_FILE_ATTRIBUTES_OFFSET 0x13
#define FFS_FILE_SIZE_OFFSET 0x14
#define FFS_FILE_STATE_OFFSET 0x17
#define FFS_FILE_HEADER_SIZE 24

#ifndef QEL_EDK2_BUILD
// File state bits, in the order a writer sets them; the highest one set (read with the volume's
// erase polarity) is the file's state.
#define EFI_FILE_HEADER_CONSTRUCTION 0x01
#define EFI_FILE_HEADER_VALID 0x02
#define EFI_FILE_DATA_VALID 0x04
#define EFI_FILE_MARKED_FOR_UPDATE 0x08
#define EFI_FILE_DELETED 0x10
#define EFI_FILE_HEADER_INVALID 0x20

#define EFI_SECTION_GUID_DEFINED 0x02
#define EFI_SECTION_RAW 0x19
#define EFI_GUIDED_SECTION_PROCESSING_REQUIRED 0x01
#define EFI_GUIDED_SECTION_AUTH_STATUS_VALID 0x02
#endif  // QEL_EDK2_BUILD

#define SECTION_SIZE_OFFSET 0x00
#define SECTION_TYPE_OFFSET 0x03
#define SECTION_EXTENDED_SIZE_MARK 0xFFFFFFu

// GUID-defined section, normal and extended header forms.
#define GUID_SECTION_GUID_OFFSET 0x04
#define GUID_SECTION_DATA_OFFSET_OFFSET 0x14
#define GUID_SECTION_ATTRIBUTES_OFFSET 0x16
#define GUID_SECTION_HEADER_SIZE 0x18
#define GUID_SECTION2_EXTENDED_SIZE_OFFSET 0x04
#define GUID_SECTION2_GUID_OFFSET 0x08
#define GUID_SECTION2_DATA_OFFSET_OFFSET 0x18
#define GUID_SECTION2_ATTRIBUTES_OFFSET 0x1A
#define GUID_SECTION2_HEADER_SIZE 0x1C

// Decoding handlers as the guided-section handler table stores them.
typedef EFI_STATUS(EFIAPI *GUIDED_SECTION_GET_INFO_HANDLER)(CONST VOID *InputSection,
                                                             UINT32 *OutputBufferSize,
                                                             UINT32 *ScratchBufferSize,
                                                             UINT16 *SectionAttribute);
typedef EFI_STATUS(EFIAPI *GUIDED_SECTION_DECODE_HANDLER)(CONST VOID *InputSection,
                                                           VOID **OutputBuffer,
                                                           VOID *ScratchBuffer,
                                                           UINT32 *AuthenticationStatus);
