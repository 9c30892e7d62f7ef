// Feeds arbitrary GUID-defined sections to the LZMA section handlers. The section is kept in a
// heap buffer of exactly the bytes its own size field claims, and decoding goes into an output
// and scratch buffers of exactly the reported sizes, so any read or write past them is an
// AddressSanitizer report.
#include <cstdint>
#include <cstring>
#include <memory>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LzmaSectionHandlers.h"

namespace {

constexpr uint32_t MaxOutput = 1u << 20;
constexpr uint32_t LogoScratchSize = 16384;

uint32_t Read32(const uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

std::unique_ptr<uint8_t[]> Exactly(size_t size) { return std::unique_ptr<uint8_t[]>(new uint8_t[size]); }

void Decode(const uint8_t* section, uint32_t outputSize, uint32_t scratchSize) {
  std::unique_ptr<uint8_t[]> output = Exactly(outputSize);
  std::unique_ptr<uint8_t[]> scratch = Exactly(scratchSize);
  void* outputPointer = output.get();
  UINT32 authentication = 0;
  EFI_STATUS status =
      scratchSize == LZMA_SCRATCH_SIZE
          ? ExtractCompressedSection(section, &outputPointer, scratch.get(), &authentication)
          : ExtractCompressedSectionBounded(section, &outputPointer, scratch.get(), scratchSize,
                                            &authentication);
  if (outputPointer != output.get() || (status != EFI_SUCCESS && status != EFI_INVALID_PARAMETER)) {
    __builtin_trap();  // the information step already vouched for the framing
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The handlers read the common header (4 bytes, 8 in the extended form) to learn the extent;
  // past that, only the bytes the size field claims belong to the section.
  if (size < 4) return 0;
  size_t declared = Read32(data) & 0x00FFFFFFu;
  size_t readable = 4;
  if (declared == SECTION_EXTENDED_SIZE_MARK) {
    if (size < 8) return 0;
    declared = Read32(data + GUID_SECTION2_EXTENDED_SIZE_OFFSET);
    readable = 8;
  }
  if (declared > size) return 0;
  size_t length = declared > readable ? declared : readable;
  std::unique_ptr<uint8_t[]> section = Exactly(length);
  std::memcpy(section.get(), data, length);

  UINT32 outputSize = 0;
  UINT32 scratchSize = 0;
  UINT16 attributes = 0;
  if (GetCompressedSectionInfo(section.get(), &outputSize, &scratchSize, &attributes) != EFI_SUCCESS ||
      outputSize > MaxOutput) {
    return 0;
  }
  Decode(section.get(), outputSize, scratchSize);
  Decode(section.get(), outputSize, LogoScratchSize);
  return 0;
}
