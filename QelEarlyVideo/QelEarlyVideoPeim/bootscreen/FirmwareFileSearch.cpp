#include "FirmwareFileSearch.h"

#include "../qelpi/QelPiFirmwareVolume.h"
#include "../platform/BaseLib.h"
#include "../platform/PlatformServices.h"
#include "LzmaSectionHandlers.h"

namespace {

// Every address is computed in 64 bits: a lying length must not wrap around to a small address.
constexpr UINT64 AddressSpaceEnd = 0x100000000ull;
constexpr UINT32 SectionHeaderSize = 4;
constexpr UINT8 SectionTypeErased = 0xFF;

struct FlashWindow {
  UINT32 Start;
  UINT32 End;
  EFI_GUID FileSystem;
};

constexpr FlashWindow LogoDataWindow = {LOGO_DATA_WINDOW_START, LOGO_DATA_WINDOW_END,
                                        FirmwareFileSystem2Guid};
constexpr FlashWindow MainFirmwareWindow = {MAIN_FIRMWARE_WINDOW_START, MAIN_FIRMWARE_WINDOW_END,
                                            FirmwareFileSystem3Guid};

// A file whose header and body are known to lie inside its volume.
struct FfsFile {
  UINT32 Base;
  UINT64 End;
};

// The remaining words of a GUID after its first word matched; the first word is compared by the
// caller, so that a position or a file that does not start like the GUID costs a single read.
BOOLEAN FlashMatchesGuidTail(UINT32 Address, CONST EFI_GUID *Guid) {
  CONST UINT8 *Bytes = (CONST UINT8 *)Guid;
  for (UINT32 Offset = 4; Offset < sizeof(EFI_GUID); Offset += 4) {
    if (MemoryRead32(Address + Offset) != ReadUnaligned32(Bytes + Offset)) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN FlashMatchesGuid(UINT32 Address, CONST EFI_GUID *Guid) {
  return MemoryRead32(Address) == ReadUnaligned32(Guid) && FlashMatchesGuidTail(Address, Guid);
}

// The first file and the end of the volume at Base, or FALSE when the header cannot describe a
// volume: FvLength is read first and bounds the read of HeaderLength and Attributes.
BOOLEAN ReadVolumeExtent(UINT32 Base, UINT64 *FirstFile, UINT64 *End, BOOLEAN *ErasedIsOne) {
  UINT64 Length = (UINT64)MemoryRead32(Base + FV_HEADER_FV_LENGTH_OFFSET) |
                  ((UINT64)MemoryRead32(Base + FV_HEADER_FV_LENGTH_OFFSET + 4) << 32);
  if (Length < FLASH_VOLUME_MIN_HEADER_LENGTH || Length > AddressSpaceEnd - Base) {
    return FALSE;
  }
  UINT16 HeaderLength = MemoryRead16(Base + FV_HEADER_HEADER_LENGTH_OFFSET);
  if (HeaderLength < FLASH_VOLUME_MIN_HEADER_LENGTH || HeaderLength > Length) {
    return FALSE;
  }
  *FirstFile = (UINT64)Base + HeaderLength;
  *End = (UINT64)Base + Length;
  *ErasedIsOne = (MemoryRead32(Base + FV_HEADER_ATTRIBUTES_OFFSET) & EFI_FVB2_ERASE_POLARITY) != 0
                     ? TRUE
                     : FALSE;
  return TRUE;
}

// A writer sets the state bits one after another, each by moving it away from the erased level,
// so the highest bit set is how far it got. Only a file whose data was completely written, and
// that was not deleted since, holds what its name promises: after an update the old copy of a
// file is marked deleted and the new one follows it in the same volume. A file marked for update
// is still the valid copy until its replacement is complete.
BOOLEAN FileIsValid(UINT8 State, BOOLEAN ErasedIsOne) {
  UINT8 Bits = ErasedIsOne ? (UINT8)~State : State;
  UINT8 Highest = 0x80;
  while (Highest != 0 && (Bits & Highest) == 0) {
    Highest = (UINT8)(Highest >> 1);
  }
  return Highest == EFI_FILE_DATA_VALID || Highest == EFI_FILE_MARKED_FOR_UPDATE ? TRUE : FALSE;
}

// Applies Test to each valid file of the volume at Base until it yields a result (TRUE, with
// *Status set); deleted and unfinished files are stepped over by their size. Nothing behind a
// file whose size breaks the list can be trusted to be a file, so such a file ends the walk
// rather than being stepped over.
template <typename FileTest>
BOOLEAN WalkVolume(UINT32 Base, FileTest &Test, EFI_STATUS *Status) {
  UINT64 File;
  UINT64 End;
  BOOLEAN ErasedIsOne;
  if (!ReadVolumeExtent(Base, &File, &End, &ErasedIsOne)) {
    return FALSE;
  }
  while (File + FFS_FILE_HEADER_SIZE <= End) {
    // The state byte follows the 24-bit size in the same word.
    UINT32 SizeAndState = MemoryRead32((UINT32)File + FFS_FILE_SIZE_OFFSET);
    UINT32 Size = SizeAndState & 0x00FFFFFFu;
    UINT32 Step = (Size + 7) & 0xFFFFF8u;
    if (Step == 0 || Size < FFS_FILE_HEADER_SIZE || Size > End - File) {
      return FALSE;
    }
    FfsFile Current = {(UINT32)File, File + Size};
    if (FileIsValid((UINT8)(SizeAndState >> 24), ErasedIsOne) && Test(Current, Status)) {
      return TRUE;
    }
    File += Step;
  }
  return FALSE;
}

// One 32-bit read per position; only a position that starts like the file-system GUID costs the
// three reads of the rest of it.
template <typename FileTest>
EFI_STATUS ScanWindow(CONST FlashWindow *Window, FileTest &Test) {
  UINT32 FirstWord = ReadUnaligned32(&Window->FileSystem);
  for (UINT32 Position = Window->Start; Position < Window->End; Position += FLASH_SCAN_STEP) {
    if (MemoryRead32(Position) != FirstWord ||
        !FlashMatchesGuidTail(Position, &Window->FileSystem)) {
      continue;
    }
    EFI_STATUS Status = EFI_NOT_FOUND;
    if (WalkVolume(Position - FV_HEADER_FILE_SYSTEM_GUID_OFFSET, Test, &Status)) {
      return Status;
    }
  }
  return EFI_NOT_FOUND;
}

// Decodes the GUID-defined section at Section, whose 4-byte header (already read) lies inside the
// file. The handlers read the section through a plain pointer and trust its size field, so that
// size is checked against the file here and is exactly what gets mapped.
EFI_STATUS DecodeStripSection(UINT64 Section, UINT32 Header, UINT64 FileEnd, VOID *Scratch,
                              VOID *Output) {
  UINT32 Size = Header & 0x00FFFFFFu;
  UINT32 HeaderSize = GUID_SECTION_HEADER_SIZE;
  if (Size == SECTION_EXTENDED_SIZE_MARK) {
    if (Section + GUID_SECTION2_EXTENDED_SIZE_OFFSET + 4 > FileEnd) {
      return EFI_VOLUME_CORRUPTED;
    }
    Size = MemoryRead32((UINT32)Section + GUID_SECTION2_EXTENDED_SIZE_OFFSET);
    HeaderSize = GUID_SECTION2_HEADER_SIZE;
  }
  if (Size < HeaderSize || Size > FileEnd - Section) {
    return EFI_VOLUME_CORRUPTED;
  }
  CONST VOID *Mapped = MapPhysicalRange((UINT32)Section, Size);
  if (Mapped == nullptr) {
    return EFI_DEVICE_ERROR;
  }

  UINT32 OutputSize = 0;
  UINT32 ScratchSize = 0;
  UINT16 Attributes = 0;
  EFI_STATUS Status = GetCompressedSectionInfo(Mapped, &OutputSize, &ScratchSize, &Attributes);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The drawing copies a whole strip from the buffer, so a short strip would show whatever the
  // buffer held before; it is refused before anything is decoded.
  if (OutputSize > LOGO_STRIP_OUTPUT_SIZE) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (OutputSize != LOGO_STRIP_OUTPUT_SIZE) {
    return EFI_BAD_BUFFER_SIZE;
  }
  // The logo's scratch buffer is smaller than the handlers' usual one; the decoder is bounded by
  // what it really is, so a stream whose tables do not fit fails like any other bad stream.
  UINT32 AuthenticationStatus = 0;
  VOID *Destination = Output;
  return ExtractCompressedSectionBounded(Mapped, &Destination, Scratch, LOGO_SCRATCH_SIZE,
                                         &AuthenticationStatus);
}

// The first GUID-defined section of the file decides the lookup; a file without one yields no
// result and the search goes on with the next file.
BOOLEAN DecodeFirstGuidedSection(CONST FfsFile &File, VOID *Scratch, VOID *Output,
                                 EFI_STATUS *Status) {
  UINT64 Section = (UINT64)File.Base + FFS_FILE_HEADER_SIZE;
  if (Section + SectionHeaderSize > File.End) {
    return FALSE;
  }
  UINT32 Header = MemoryRead32((UINT32)Section);
  for (;;) {
    if ((UINT8)(Header >> 24) == EFI_SECTION_GUID_DEFINED) {
      *Status = DecodeStripSection(Section, Header, File.End, Scratch, Output);
      return TRUE;
    }
    UINT32 Step = ((Header & 0x00FFFFFFu) + 3) & ~3u;
    if (Step == 0) {
      return FALSE;
    }
    Section += Step;
    if (Section + SectionHeaderSize > File.End) {
      return FALSE;
    }
    Header = MemoryRead32((UINT32)Section);
    if ((UINT8)(Header >> 24) == SectionTypeErased) {
      return FALSE;
    }
  }
}

}  // namespace

EFI_STATUS ReadDefaultLogoChecksum(UINT16 *Checksum) {
  if (Checksum == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Test = [Checksum](CONST FfsFile &File, EFI_STATUS *Status) -> BOOLEAN {
    if (!FlashMatchesGuid(File.Base + FFS_FILE_NAME_OFFSET, &DefaultLogoFileGuid)) {
      return FALSE;
    }
    *Checksum = MemoryRead16(File.Base + FFS_FILE_INTEGRITY_CHECK_OFFSET);
    *Status = EFI_SUCCESS;
    return TRUE;
  };
  return ScanWindow(&MainFirmwareWindow, Test);
}

EFI_STATUS ReadLogoFingerprint(UINT16 *Fingerprint, UINT8 *Flag) {
  if (Fingerprint == nullptr || Flag == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Test = [Fingerprint, Flag](CONST FfsFile &File, EFI_STATUS *Status) -> BOOLEAN {
    if (!FlashMatchesGuid(File.Base + FFS_FILE_NAME_OFFSET, &LogoFingerprintFileGuid) ||
        File.End - File.Base < LOGO_FINGERPRINT_MIN_FILE_SIZE ||
        !FlashMatchesGuid(File.Base + LOGO_FINGERPRINT_SIGNATURE_OFFSET,
                          &LogoFingerprintSignatureGuid)) {
      return FALSE;
    }
    *Fingerprint = MemoryRead16(File.Base + LOGO_FINGERPRINT_VALUE_OFFSET);
    *Flag = MemoryRead8(File.Base + LOGO_FINGERPRINT_FLAG_OFFSET);
    *Status = EFI_SUCCESS;
    return TRUE;
  };
  return ScanWindow(&LogoDataWindow, Test);
}

EFI_STATUS ExtractStripFile(CONST EFI_GUID *FileName, VOID *Scratch, VOID *Output) {
  if (FileName == nullptr || Scratch == nullptr || Output == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Test = [FileName, Scratch, Output](CONST FfsFile &File, EFI_STATUS *Status) -> BOOLEAN {
    return FlashMatchesGuid(File.Base + FFS_FILE_NAME_OFFSET, FileName) &&
           DecodeFirstGuidedSection(File, Scratch, Output, Status);
  };
  return ScanWindow(&LogoDataWindow, Test);
}
