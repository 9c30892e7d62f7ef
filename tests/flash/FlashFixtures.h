#pragma once
// Boards whose flash a test fills itself, and the pieces it fills them with.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <memory>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FirmwareFileSearch.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LogoStripTable.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "board/flash/BuiltinLogo.h"
#include "board/flash/FirmwareVolumeBuilder.h"
#include "board/flash/FlashDevice.h"
#include "support/BoardFixture.h"

namespace flashtest {

inline constexpr EFI_GUID ForeignGuid = {
    0x0B5E7A31, 0x4C2D, 0x4F18, {0x8A, 0x62, 0x1D, 0x90, 0xE3, 0x47, 0x5B, 0xC6}};
inline const EFI_GUID& StripName(unsigned k) { return LogoStripTable[k].FileName; }

// A board with erased flash: no volume until the test programs one.
inline std::unique_ptr<board::VirtualBoard> ErasedFlashBoard() {
  return testsupport::MakeBoard({{"flash.logo", "absent"}, {"flash.main", "absent"}});
}

inline board::FlashDevice& FlashOf(board::VirtualBoard& b) { return *b.component<board::FlashDevice>(); }

// Bytes that stand for one decoded strip: a raw section header and picture-like rows.
inline std::vector<uint8_t> StripBytes(uint32_t seed, size_t size = LOGO_STRIP_OUTPUT_SIZE) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 2654435761u + 7;
  for (size_t i = 0; i < size; i++) {
    state = state * 1103515245u + 12345u;
    bytes[i] = (state >> 27) == 0 ? static_cast<uint8_t>(state >> 13) : static_cast<uint8_t>(i / 96 + seed);
  }
  board::PutLe(bytes, 0, size, 3);
  bytes[3] = EFI_SECTION_RAW;
  return bytes;
}

inline std::vector<uint8_t> File(const EFI_GUID& name, std::vector<uint8_t> body) {
  board::FfsFileLayout request;
  request.name = name;
  request.body = std::move(body);
  return board::BuildFfsFile(request);
}

inline std::vector<uint8_t> StripFile(const EFI_GUID& name, std::span<const uint8_t> content) {
  return File(name, board::LzmaSection(content));
}

// The fingerprint file as the packer writes it, with the signature replaceable.
inline std::vector<uint8_t> FingerprintFile(uint16_t value, uint8_t flag,
                                            const EFI_GUID& signature = LogoFingerprintSignatureGuid) {
  std::vector<uint8_t> payload(24, 0);
  std::memcpy(payload.data(), &signature, sizeof signature);
  board::PutLe(payload, LOGO_FINGERPRINT_VALUE_OFFSET - LOGO_FINGERPRINT_SIGNATURE_OFFSET, value, 2);
  payload[LOGO_FINGERPRINT_FLAG_OFFSET - LOGO_FINGERPRINT_SIGNATURE_OFFSET] = flag;
  return File(LogoFingerprintFileGuid, board::RawSection(payload));
}

inline std::vector<uint8_t> Volume(board::FileSystem fs, std::initializer_list<std::vector<uint8_t>> files,
                                   uint64_t minimumLength = 0) {
  board::FirmwareVolumeBuilder builder(fs);
  for (const auto& f : files) builder.addFileBytes(f);
  return builder.build(minimumLength);
}

// The module's lookups with the buffers the logo gives them.
struct StripBuffers {
  std::vector<uint8_t> scratch = std::vector<uint8_t>(LOGO_SCRATCH_SIZE);
  std::vector<uint8_t> output = std::vector<uint8_t>(LOGO_STRIP_OUTPUT_SIZE);
  EFI_STATUS extract(const EFI_GUID& name) { return ExtractStripFile(&name, scratch.data(), output.data()); }
};

// The picture the 48 strip files of the logo window decode to, rebuilt from the strip layout
// (bottom-up rows of blue, green, red after a 4-byte header); empty if a strip fails.
inline board::RgbImage DecodeLogoWindow() {
  board::RgbImage picture;
  picture.width = board::LogoWidth;
  picture.height = board::LogoHeight;
  picture.pixels.resize(size_t{picture.width} * picture.height);
  StripBuffers buffers;
  for (unsigned k = 0; k < LOGO_STRIP_COUNT; k++) {
    if (buffers.extract(StripName(k)) != EFI_SUCCESS) return {};
    for (unsigned row = 0; row < 16; row++) {
      const uint8_t* p = buffers.output.data() + 4 + row * 3072;
      uint32_t y = LogoStripTable[k].Y + 15 - row;
      for (unsigned x = 0; x < 1024; x++, p += 3) {
        picture.pixels[size_t{y} * 1024 + x] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
      }
    }
  }
  return picture;
}

// A picture unlike the built-in one, with every channel varying.
inline board::RgbImage TestPicture() {
  board::RgbImage picture;
  picture.width = 1024;
  picture.height = 768;
  for (uint32_t y = 0; y < 768; y++) {
    for (uint32_t x = 0; x < 1024; x++) {
      picture.pixels.push_back((x * 7 + y) % 256 << 16 | (y * 3) % 256 << 8 | ((x ^ y) & 0xFF));
    }
  }
  return picture;
}

}  // namespace flashtest
