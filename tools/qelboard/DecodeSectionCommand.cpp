/*
 * Turns a file holding one compressed section into a file of its decoded bytes. The input is read
 * under a size cap and its header's size field is checked against the bytes actually read. Only
 * then are the module's handlers called: first to ask for the buffer sizes, then to decode into
 * buffers of those sizes. That order matters because the handlers get a bare pointer with no
 * length beside it. A failure before the final write prints to err and leaves the output file
 * untouched.
 */
#include "tools/qelboard/DecodeSectionCommand.h"
#include "tools/qelboard/ExitStatus.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LzmaSectionHandlers.h"
#include "board/core/BoundedFile.h"
#include "tools/qelboard/OutputFile.h"

namespace qelboard {
namespace {

constexpr size_t CommonHeaderSize = 4;
constexpr size_t ExtendedCommonHeaderSize = 8;
// Sections are stored in flash; the board's part, the largest there is here, holds 16 MiB.
constexpr size_t MaxSectionFileSize = size_t{16} << 20;

// Little-endian and without a bounds check, so the caller must know that offset + 4 bytes exist.
// Bytes 10 20 00 01 (hex) read as 0x01002010. The top byte is widened to unsigned first, since
// 0x80 << 24 does not fit an int.
uint32_t Read32(const std::vector<uint8_t>& bytes, size_t offset) {
  return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

int ReportStatus(std::ostream& err, EFI_STATUS status) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(status));
  err << "decode-section: EFI status " << text << "\n";
  return ExitFailure;
}

// The handlers trust the section's size field as its extent, exactly as they would in flash, so
// the file must hold every byte that field claims.
bool HoldsDeclaredSection(const std::vector<uint8_t>& bytes, const std::string& path,
                          std::ostream& err) {
  if (bytes.size() < CommonHeaderSize) {
    err << "decode-section: " << path << " is too short for a section header\n";
    return false;
  }
  // The size takes the low 24 bits; the fourth byte is the section type and is masked off.
  uint32_t size = Read32(bytes, 0) & 0x00FFFFFFu;
  // The mark means the real size is a 32-bit field behind the common header, hence the second
  // length check before reading it.
  if (size == SECTION_EXTENDED_SIZE_MARK) {
    if (bytes.size() < ExtendedCommonHeaderSize) {
      err << "decode-section: " << path << " is too short for an extended section header\n";
      return false;
    }
    size = Read32(bytes, GUID_SECTION2_EXTENDED_SIZE_OFFSET);
  }
  if (size > bytes.size()) {
    err << "decode-section: the section declares " << size << " bytes but " << path << " holds "
        << bytes.size() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int DecodeSectionCommand(const std::string& sectionPath, const std::string& outputPath,
                         std::ostream& err) {
  std::vector<uint8_t> section;
  switch (board::ReadBoundedFile(sectionPath, MaxSectionFileSize, section)) {
    case board::FileRead::Read:
      break;
    case board::FileRead::Unreadable:
      err << "decode-section: cannot read " << sectionPath << "\n";
      return ExitUsage;
    case board::FileRead::TooLarge:
      err << "decode-section: " << sectionPath << " holds more than the " << MaxSectionFileSize
          << " bytes of a flash part\n";
      return ExitFailure;
  }
  if (!HoldsDeclaredSection(section, sectionPath, err)) {
    return ExitFailure;
  }

  UINT32 outputSize = 0;
  UINT32 scratchSize = 0;
  UINT16 attributes = 0;
  EFI_STATUS status =
      GetCompressedSectionInfo(section.data(), &outputSize, &scratchSize, &attributes);
  if (EFI_ERROR(status)) {
    return ReportStatus(err, status);
  }

  // The size comes from the file, up to 4 GiB; an allocation that fails is an answer, not a crash.
  std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[outputSize == 0 ? 1 : outputSize]);
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[scratchSize]);
  if (!output || !scratch) {
    err << "decode-section: cannot allocate " << outputSize << " bytes for the decoded section\n";
    return ExitFailure;
  }
  // The handler takes the address of a pointer, so it gets a copy and `output` keeps ownership of
  // the buffer.
  void* outputPointer = output.get();
  UINT32 authentication = 0;
  status = ExtractCompressedSection(section.data(), &outputPointer, scratch.get(), &authentication);
  if (EFI_ERROR(status)) {
    return ReportStatus(err, status);
  }

  return WriteOutputFile("decode-section", outputPath, std::span<const uint8_t>(output.get(), outputSize), err);
}

}  // namespace qelboard
