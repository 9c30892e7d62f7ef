#include "tools/qelboard/DecodeSectionCommand.h"
#include "tools/qelboard/ExitStatus.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LzmaDecompress.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LzmaSectionHandlers.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"

extern "C" {
#include "LzmaDec.h"
}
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

uint16_t Read16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::string GuidText(const uint8_t* bytes) {
  EFI_GUID guid;
  std::memcpy(&guid, bytes, sizeof guid);
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

void* HostAlloc(void*, size_t size) { return std::malloc(size); }
void HostFree(void*, void* address) { std::free(address); }

// Why the module's handlers refused the section, said in terms of the file: the handlers answer
// with a status alone, so the header is read again here and, for a stream the decoder refused,
// the stream is decoded once more by the same decoder with all the memory it asks for, which
// tells a cut stream, corrupt data and unusable properties apart.
std::string WhyNotDecoded(const std::vector<uint8_t>& section, EFI_STATUS status, bool decoding) {
  uint32_t size = Read32(section, SECTION_SIZE_OFFSET) & 0x00FFFFFFu;
  bool extended = size == SECTION_EXTENDED_SIZE_MARK;
  if (extended) size = Read32(section, GUID_SECTION2_EXTENDED_SIZE_OFFSET);
  size_t headerSize = extended ? GUID_SECTION2_HEADER_SIZE : GUID_SECTION_HEADER_SIZE;
  if (size < headerSize) {
    return "the section's size " + std::to_string(size) + " is smaller than its own " + std::to_string(headerSize) +
           "-byte header";
  }
  const uint8_t* guid = section.data() + (extended ? GUID_SECTION2_GUID_OFFSET : GUID_SECTION_GUID_OFFSET);
  if (std::memcmp(guid, &LzmaSectionGuid, sizeof(EFI_GUID)) != 0) {
    return "the section's GUID is " + GuidText(guid) + ", not the LZMA section GUID " +
           GuidText(reinterpret_cast<const uint8_t*>(&LzmaSectionGuid));
  }
  uint16_t dataOffset = Read16(section, extended ? GUID_SECTION2_DATA_OFFSET_OFFSET : GUID_SECTION_DATA_OFFSET_OFFSET);
  if (dataOffset < headerSize || dataOffset > size) {
    return "the section's DataOffset " + std::to_string(dataOffset) + " lies outside its data (bytes " +
           std::to_string(headerSize) + " to " + std::to_string(size) + ")";
  }
  if (size - dataOffset < LZMA_HEADER_SIZE) {
    return "only " + std::to_string(size - dataOffset) + " bytes follow DataOffset " + std::to_string(dataOffset) +
           ", fewer than the " + std::to_string(LZMA_HEADER_SIZE) + " of an LZMA header";
  }
  const uint8_t* stream = section.data() + dataOffset;
  uint64_t declared = 0;
  for (int i = 7; i >= 0; i--) declared = declared << 8 | stream[LZMA_DECODED_SIZE_OFFSET + i];
  if (declared >> 32 != 0) {
    return "the stream declares " + std::to_string(declared) + " decoded bytes, 4 GiB or more";
  }
  if (!decoding) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(status));
    return std::string("the module's handler refused it with EFI status ") + text;
  }
  if (stream[0] >= 9 * 5 * 5) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", stream[0]);
    return std::string("bad properties: byte ") + text + " at byte " + std::to_string(dataOffset) +
           " gives no lc, lp and pb (it is 0 to 224: (pb * 5 + lp) * 9 + lc)";
  }
  // The decoder's one allocation is its probability tables, 1846 + (768 << (lc + lp)) of them;
  // the module gives it its fixed scratch.
  unsigned lc = stream[0] % 9, lp = stream[0] / 9 % 5;
  size_t tables = (1846u + (size_t{768} << (lc + lp))) * sizeof(CLzmaProb);
  if (tables > LZMA_SCRATCH_SIZE) {
    return "bad properties: lc " + std::to_string(lc) + " and lp " + std::to_string(lp) + " need " +
           std::to_string(tables) + " bytes of tables, more than the module's " + std::to_string(LZMA_SCRATCH_SIZE) +
           " of scratch";
  }
  std::vector<uint8_t> decoded(static_cast<size_t>(declared) + 1);
  SizeT decodedLength = static_cast<SizeT>(declared);
  SizeT streamLength = size - dataOffset - LZMA_HEADER_SIZE;
  ELzmaStatus decoderStatus = LZMA_STATUS_NOT_SPECIFIED;
  ISzAlloc alloc = {HostAlloc, HostFree};
  SRes result = LzmaDecode(decoded.data(), &decodedLength, stream + LZMA_HEADER_SIZE, &streamLength, stream,
                           LZMA_PROPERTIES_SIZE, LZMA_FINISH_END, &decoderStatus, &alloc);
  std::string at = "byte " + std::to_string(dataOffset + LZMA_HEADER_SIZE + streamLength) + " of the file, after " +
                   std::to_string(decodedLength) + " of the " + std::to_string(declared) + " decoded bytes";
  if (result == SZ_ERROR_INPUT_EOF || decoderStatus == LZMA_STATUS_NEEDS_MORE_INPUT) {
    return "the stream is cut at " + at;
  }
  if (result == SZ_ERROR_DATA) return "the stream is corrupt at " + at;
  if (result == SZ_ERROR_UNSUPPORTED) return "bad properties: the decoder does not support them";
  if (result == SZ_OK && decodedLength != declared) return "the stream's end marker comes at " + at;
  return "the decoder refused the stream (LZMA result " + std::to_string(result) + ")";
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
  if (CheckFilesApart("decode-section", {{"SECTION", sectionPath}}, {{"OUTPUT", outputPath}}, err) != ExitSuccess) {
    return ExitUsage;
  }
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
      return ExitUsage;
  }
  if (!HoldsDeclaredSection(section, sectionPath, err)) {
    return ExitUsage;
  }

  UINT32 outputSize = 0;
  UINT32 scratchSize = 0;
  UINT16 attributes = 0;
  EFI_STATUS status =
      GetCompressedSectionInfo(section.data(), &outputSize, &scratchSize, &attributes);
  if (EFI_ERROR(status)) {
    err << "decode-section: " << sectionPath << ": " << WhyNotDecoded(section, status, false) << "\n";
    return ExitUsage;
  }

  // The size comes from the file, up to 4 GiB; an allocation that fails is an answer, not a crash.
  std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[outputSize == 0 ? 1 : outputSize]);
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[scratchSize]);
  if (!output || !scratch) {
    err << "decode-section: cannot allocate " << outputSize << " bytes for the decoded section\n";
    return ExitFailure;
  }
  void* outputPointer = output.get();
  UINT32 authentication = 0;
  status = ExtractCompressedSection(section.data(), &outputPointer, scratch.get(), &authentication);
  if (EFI_ERROR(status)) {
    err << "decode-section: " << sectionPath << ": " << WhyNotDecoded(section, status, true) << "\n";
    return ExitUsage;
  }

  return WriteOutputFile("decode-section", outputPath, std::span<const uint8_t>(output.get(), outputSize), err);
}

}  // namespace qelboard
