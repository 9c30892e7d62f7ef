/*
 * Builds the logo data volume and the main firmware volume as byte vectors from a picture. For the
 * logo volume, the picture is cut into horizontal strips, each wrapped as a raw section,
 * compressed and put into its own FFS file; AssembleLogoVolume then joins these with the
 * fingerprint file. The main volume instead carries a reduced, uncompressed BMP of the picture.
 * Strip order matters throughout, since the strip number selects both the picture lines and the
 * file name.
 */
#include "board/flash/BootScreenVolumes.h"

#include <cstring>
#include <future>
#include <string>
#include <string_view>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FlashLayout.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LogoStripTable.h"
#include "board/flash/BuiltinLogo.h"
#include "board/flash/FirmwareVolumeBuilder.h"

namespace board {
namespace {

constexpr size_t StripRowBytes = LOGO_STRIP_WIDTH * 3;
constexpr size_t SectionHeaderBytes = 4;

// A file of the board's own, so that the walk over the main volume has a file to step over.
constexpr EFI_GUID BoardIdentityFileGuid = {
    0x4D51E8C2, 0x7A0B, 0x4E3F, {0x9C, 0x21, 0x6B, 0x8F, 0x0D, 0x3A, 0x5E, 0x17}};

constexpr uint32_t BitmapScale = 8;  // the default logo file holds a 128x96 bitmap

// Checks the pixel count as well as the stated size, because the strip code indexes the pixels
// directly.
void CheckPicture(const RgbImage& picture) {
  if (picture.width != LogoWidth || picture.height != LogoHeight ||
      picture.pixels.size() != size_t{LogoWidth} * LogoHeight) {
    throw LogoPictureError("the logo must be " + std::to_string(LogoWidth) + "x" +
                           std::to_string(LogoHeight) + " pixels, the picture is " +
                           std::to_string(picture.width) + "x" + std::to_string(picture.height));
  }
}

std::vector<uint8_t> LogoStripFile(const RgbImage& picture, unsigned strip) {
  FfsFileLayout file;
  file.name = LogoStripTable[strip].FileName;
  file.body = LzmaSection(LogoStripContent(picture, strip));
  return BuildFfsFile(file);
}

}  // namespace

// The strips compress independently, so they are compressed side by side.
std::vector<std::vector<uint8_t>> LogoStripFiles(const RgbImage& picture) {
  // Results are collected in strip order whatever order the tasks finish in. If get() throws, the
  // destructors of the remaining futures still wait for their tasks, so the captured reference to
  // the picture stays valid until they end.
  std::vector<std::future<std::vector<uint8_t>>> pending;
  for (unsigned strip = 0; strip < LOGO_STRIP_COUNT; strip++) {
    pending.push_back(std::async(std::launch::async, [&picture, strip] { return LogoStripFile(picture, strip); }));
  }
  std::vector<std::vector<uint8_t>> files;
  for (auto& f : pending) files.push_back(f.get());
  return files;
}

// Files go in exactly as given, copied into the volume in span order with the fingerprint last.
// The count is not checked here.
std::vector<uint8_t> AssembleLogoVolume(std::span<const std::span<const uint8_t>> strips,
                                        std::optional<LogoFingerprint> fingerprint) {
  FirmwareVolumeBuilder volume(FileSystem::Ffs2);
  for (std::span<const uint8_t> strip : strips) volume.addFileBytes({strip.begin(), strip.end()});
  if (fingerprint) volume.addFileBytes(LogoFingerprintFile(*fingerprint));
  return volume.build();
}

namespace {

// A 24-bit bottom-up BMP, the usual form of a platform's logo file.
std::vector<uint8_t> Bitmap(const RgbImage& picture, uint32_t scale) {
  uint32_t width = picture.width / scale, height = picture.height / scale;
  // Rows are padded to a multiple of four bytes, as BMP requires: 128 pixels need 384 bytes and no
  // padding, 5 pixels need 15 and take 16.
  uint32_t stride = (width * 3 + 3) & ~3u;
  // 54 is the 14-byte file header plus the 40-byte info header. Zero filling covers the row
  // padding and the header fields not written below, such as compression.
  std::vector<uint8_t> bmp(54 + size_t{stride} * height, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLe(bmp, 2, bmp.size(), 4);
  PutLe(bmp, 10, 54, 4);
  PutLe(bmp, 14, 40, 4);
  PutLe(bmp, 18, width, 4);
  PutLe(bmp, 22, height, 4);
  PutLe(bmp, 26, 1, 2);
  PutLe(bmp, 28, 24, 2);
  PutLe(bmp, 34, size_t{stride} * height, 4);
  PutLe(bmp, 38, 2835, 4);
  PutLe(bmp, 42, 2835, 4);
  for (uint32_t row = 0; row < height; row++) {
    uint32_t y = (height - 1 - row) * scale;
    for (uint32_t x = 0; x < width; x++) {
      uint32_t p = picture.pixels[size_t{y} * picture.width + x * scale];
      size_t at = 54 + size_t{row} * stride + x * 3;
      bmp[at] = p & 0xFF;
      bmp[at + 1] = p >> 8 & 0xFF;
      bmp[at + 2] = p >> 16 & 0xFF;
    }
  }
  return bmp;
}

}  // namespace

std::vector<uint8_t> MainVolumeFor(const RgbImage& picture) {
  FirmwareVolumeBuilder volume(FileSystem::Ffs3);
  constexpr std::string_view identity = "QelEarlyVideo virtual board, main firmware volume";
  FfsFileLayout board;
  board.name = BoardIdentityFileGuid;
  board.body = RawSection({reinterpret_cast<const uint8_t*>(identity.data()), identity.size()});
  // Added before the logo so that a reader has to walk past one file to reach it.
  volume.addFile(board);
  FfsFileLayout logo;
  logo.name = DefaultLogoFileGuid;
  logo.body = RawSection(Bitmap(picture, BitmapScale));
  volume.addFile(logo);
  return volume.build();
}

// The strip number must be below LOGO_STRIP_COUNT, as the line computed from it is used unchecked.
std::vector<uint8_t> LogoStripContent(const RgbImage& picture, unsigned strip) {
  CheckPicture(picture);
  std::vector<uint8_t> content(LOGO_STRIP_OUTPUT_SIZE);
  // A section header is a 3-byte size, which counts the header itself, followed by the type byte.
  PutLe(content, 0, LOGO_STRIP_OUTPUT_SIZE, 3);
  content[3] = EFI_SECTION_RAW;
  for (unsigned row = 0; row < LOGO_STRIP_HEIGHT; row++) {
    uint32_t line = strip * LOGO_STRIP_HEIGHT + (LOGO_STRIP_HEIGHT - 1 - row);
    uint8_t* out = content.data() + SectionHeaderBytes + row * StripRowBytes;
    for (uint32_t x = 0; x < LOGO_STRIP_WIDTH; x++) {
      uint32_t p = picture.pixels[size_t{line} * LogoWidth + x];
      out[3 * x] = p & 0xFF;
      out[3 * x + 1] = p >> 8 & 0xFF;
      out[3 * x + 2] = p >> 16 & 0xFF;
    }
  }
  return content;
}

std::vector<uint8_t> LogoFingerprintFile(LogoFingerprint fingerprint) {
  constexpr size_t payloadStart = LOGO_FINGERPRINT_SIGNATURE_OFFSET - FFS_FILE_HEADER_SIZE - SectionHeaderBytes;
  static_assert(payloadStart == 0, "the signature opens the first section's payload");
  // The LOGO_FINGERPRINT offsets count from the start of the file, so the signature offset is
  // subtracted to index the payload. The payload ends one byte past the minimum file size.
  std::vector<uint8_t> payload(LOGO_FINGERPRINT_MIN_FILE_SIZE + 1 - LOGO_FINGERPRINT_SIGNATURE_OFFSET, 0);
  std::memcpy(payload.data(), &LogoFingerprintSignatureGuid, sizeof(EFI_GUID));
  PutLe(payload, LOGO_FINGERPRINT_VALUE_OFFSET - LOGO_FINGERPRINT_SIGNATURE_OFFSET, fingerprint.value, 2);
  // The value is stored even when it is not to be compared; the flag alone tells the two cases
  // apart.
  payload[LOGO_FINGERPRINT_FLAG_OFFSET - LOGO_FINGERPRINT_SIGNATURE_OFFSET] =
      fingerprint.checked ? LOGO_FINGERPRINT_FLAG_CHECKED : 0x00;
  FfsFileLayout file;
  file.name = LogoFingerprintFileGuid;
  file.body = RawSection(payload);
  return BuildFfsFile(file);
}

std::vector<uint8_t> PackLogoVolume(const RgbImage& picture, std::optional<LogoFingerprint> fingerprint) {
  // Checked here too, so a wrong picture is refused before any compression task starts.
  CheckPicture(picture);
  std::vector<std::vector<uint8_t>> files = LogoStripFiles(picture);
  // These are views into files, which must stay alive until the volume is assembled.
  std::vector<std::span<const uint8_t>> strips(files.begin(), files.end());
  return AssembleLogoVolume(strips, fingerprint);
}

}  // namespace board
