#include "LzmaSectionHandlers.h"

#include "../platform/BaseLib.h"
#include "../platform/ModuleGuids.h"
#include "LzmaDecompress.h"

namespace {

// The fields of a GUID-defined section header, whichever of its two forms the section uses.
struct GuidedSectionHeader {
  UINT32 SectionSize;  // the whole section, header included
  UINT32 HeaderSize;
  UINT16 DataOffset;
  UINT16 Attributes;
};

struct LzmaStream {
  CONST UINT8 *Data;
  UINT32 Size;
  UINT32 DecodedSize;
};

// Reads the header of an LZMA section. The size field is read first and bounds every later read,
// so a section too small for its own header is rejected before its GUID is looked at.
EFI_STATUS ReadLzmaSectionHeader(CONST UINT8 *Section, GuidedSectionHeader *Header) {
  UINT32 Size = ReadUnaligned32(Section + SECTION_SIZE_OFFSET) & 0x00FFFFFFu;
  BOOLEAN Extended = Size == SECTION_EXTENDED_SIZE_MARK;
  Header->SectionSize =
      Extended ? ReadUnaligned32(Section + GUID_SECTION2_EXTENDED_SIZE_OFFSET) : Size;
  Header->HeaderSize = Extended ? GUID_SECTION2_HEADER_SIZE : GUID_SECTION_HEADER_SIZE;
  if (Header->SectionSize < Header->HeaderSize) {
    return EFI_VOLUME_CORRUPTED;
  }
  CONST EFI_GUID *Guid =
      (CONST EFI_GUID *)(Section + (Extended ? GUID_SECTION2_GUID_OFFSET : GUID_SECTION_GUID_OFFSET));
  EFI_GUID Definition;
  CopyMem(&Definition, Guid, sizeof(Definition));  // the section need not be aligned
  if (!CompareGuid(&Definition, &LzmaSectionGuid)) {
    return EFI_INVALID_PARAMETER;
  }
  Header->DataOffset = ReadUnaligned16(
      Section + (Extended ? GUID_SECTION2_DATA_OFFSET_OFFSET : GUID_SECTION_DATA_OFFSET_OFFSET));
  Header->Attributes = ReadUnaligned16(
      Section + (Extended ? GUID_SECTION2_ATTRIBUTES_OFFSET : GUID_SECTION_ATTRIBUTES_OFFSET));
  return EFI_SUCCESS;
}

// Places the LZMA stream inside the section: it starts at DataOffset and runs to the section's
// end, and must at least hold its own 13-byte header.
EFI_STATUS LocateLzmaStream(CONST UINT8 *Section, CONST GuidedSectionHeader *Header,
                            LzmaStream *Stream) {
  if (Header->DataOffset < Header->HeaderSize || Header->DataOffset > Header->SectionSize ||
      Header->SectionSize - Header->DataOffset < LZMA_HEADER_SIZE) {
    return EFI_VOLUME_CORRUPTED;
  }
  Stream->Data = Section + Header->DataOffset;
  Stream->Size = Header->SectionSize - Header->DataOffset;
  UINT64 DecodedSize = LzmaDecodedSize(Stream->Data);
  if ((DecodedSize >> 32) != 0) {
    return EFI_UNSUPPORTED;
  }
  Stream->DecodedSize = (UINT32)DecodedSize;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI GetCompressedSectionInfo(CONST VOID *InputSection, UINT32 *OutputBufferSize,
                                           UINT32 *ScratchBufferSize, UINT16 *SectionAttribute) {
  if (InputSection == nullptr || OutputBufferSize == nullptr || ScratchBufferSize == nullptr ||
      SectionAttribute == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CONST UINT8 *Section = (CONST UINT8 *)InputSection;
  GuidedSectionHeader Header;
  EFI_STATUS Status = ReadLzmaSectionHeader(Section, &Header);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *SectionAttribute = Header.Attributes;

  LzmaStream Stream;
  Status = LocateLzmaStream(Section, &Header, &Stream);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *OutputBufferSize = Stream.DecodedSize;
  *ScratchBufferSize = LZMA_SCRATCH_SIZE;
  return EFI_SUCCESS;
}

EFI_STATUS ExtractCompressedSectionBounded(CONST VOID *InputSection, VOID **OutputBuffer,
                                           VOID *ScratchBuffer, UINT32 ScratchBufferSize,
                                           UINT32 *AuthenticationStatus) {
  if (InputSection == nullptr || OutputBuffer == nullptr || *OutputBuffer == nullptr ||
      ScratchBuffer == nullptr || AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CONST UINT8 *Section = (CONST UINT8 *)InputSection;
  GuidedSectionHeader Header;
  EFI_STATUS Status = ReadLzmaSectionHeader(Section, &Header);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *AuthenticationStatus = 0;

  LzmaStream Stream;
  Status = LocateLzmaStream(Section, &Header, &Stream);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return LzmaDecompressBufferBounded(Stream.Data, Stream.Size, *OutputBuffer, ScratchBuffer,
                                     ScratchBufferSize);
}

EFI_STATUS EFIAPI ExtractCompressedSection(CONST VOID *InputSection, VOID **OutputBuffer,
                                           VOID *ScratchBuffer, UINT32 *AuthenticationStatus) {
  return ExtractCompressedSectionBounded(InputSection, OutputBuffer, ScratchBuffer,
                                         LZMA_SCRATCH_SIZE, AuthenticationStatus);
}
