/*
 * Packs payloads into sections, sections into files and files into a firmware volume image,
 * working from the inside out. Each layer returns finished bytes that the next one copies, with
 * sizes and checksums filled in once the content is known. FirmwareVolumeBuilder keeps the
 * finished files and only lays them out when build is called, so files may be added until then and
 * build may be called again. FindFileIntegrityCheck goes the other way, walking a finished image
 * with the same alignment rule.
 */
#include "board/flash/FirmwareVolumeBuilder.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FlashLayout.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"

// Byte copies go through std::copy: an empty piece may have no storage at all, and memcpy from a
// null pointer is undefined even for 0 bytes.
namespace board {
namespace {

// One properties byte, four of dictionary size and eight of decoded size: 1 + 4 + 8 = 13.
constexpr size_t LzmaHeaderSize = 13;
constexpr uint32_t MaxSectionSize = 0xFFFFFF;  // larger ones take the extended form
constexpr uint32_t MaxFileSize = 0xFFFFFF;

// Works by division, so the alignment may be any nonzero number and not only a power of two:
// AlignUp(13, 8) is 20 / 8 * 8 = 16.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The sum wraps modulo 256; storing its negation in a byte that counted as zero makes the whole
// range sum to 0.
uint8_t Sum8(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

}  // namespace

// Low byte first; bits of the value beyond width bytes are dropped, so callers check ranges
// themselves. 0x1234 at width 3 becomes 34 12 00.
void PutLe(std::span<uint8_t> bytes, size_t offset, uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; i++) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe(std::span<const uint8_t> bytes, size_t offset, unsigned width) {
  uint64_t value = 0;
  // Each byte is widened before the shift, since shifting a plain int by 32 or more is undefined.
  for (unsigned i = 0; i < width; i++) value |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
  return value;
}

std::vector<uint8_t> EncodeLzma(std::span<const uint8_t> data, const LzmaCodingOptions& coding) {
  lzma_options_lzma options;
  // The preset fills in the match finder and its tuning; the fields set below then replace only
  // what the stream header has to state.
  if (lzma_lzma_preset(&options, 6) != 0) throw std::runtime_error("liblzma: no preset 6");
  options.lc = coding.lc;
  options.lp = coding.lp;
  options.pb = coding.pb;
  options.dict_size = coding.dictionarySize;
  options.ext_flags = 0;  // no end marker: the header carries the exact size
  lzma_set_ext_size(options, data.size());
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  // Incompressible data grows by a few percent at most.
  std::vector<uint8_t> stream(LzmaHeaderSize + data.size() + data.size() / 2 + 4096);
  // liblzma writes from this position and advances it, which leaves the first 13 bytes free for
  // the header. They are filled in after encoding.
  size_t written = LzmaHeaderSize;
  lzma_ret result = lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(),
                                           stream.data(), &written, stream.size());
  // Running out of room in the buffer also arrives here as an error, so a truncated stream is not
  // returned.
  if (result != LZMA_OK) {
    throw std::runtime_error("liblzma: encoding failed (" + std::to_string(result) + ")");
  }
  stream.resize(written);
  // The three parameters share one byte: the defaults lc 3, lp 0, pb 2 give (2 * 5 + 0) * 9 + 3 =
  // 93, or 0x5D.
  stream[0] = static_cast<uint8_t>((coding.pb * 5 + coding.lp) * 9 + coding.lc);
  PutLe(stream, 1, coding.dictionarySize, 4);
  PutLe(stream, 5, data.size(), 8);
  return stream;
}

std::vector<uint8_t> LeafSection(uint8_t type, std::span<const uint8_t> payload) {
  // The 24-bit size counts the 4-byte header too, so the largest payload is 0xFFFFFB bytes.
  if (payload.size() + 4 > MaxSectionSize) throw std::length_error("section too large");
  std::vector<uint8_t> section(4 + payload.size());
  PutLe(section, 0, section.size(), 3);
  section[3] = type;
  std::copy(payload.begin(), payload.end(), section.begin() + 4);
  return section;
}

std::vector<uint8_t> RawSection(std::span<const uint8_t> payload) { return LeafSection(EFI_SECTION_RAW, payload); }

std::vector<uint8_t> GuidDefinedSection(const EFI_GUID& definition, std::span<const uint8_t> data,
                                        uint16_t attributes, bool extended) {
  // Equality also forces the extended form, because a 24-bit size of 0xFFFFFF is itself the mark
  // of that form and cannot stand for a real size.
  extended = extended || data.size() + GUID_SECTION_HEADER_SIZE >= MaxSectionSize;
  size_t headerSize = extended ? GUID_SECTION2_HEADER_SIZE : GUID_SECTION_HEADER_SIZE;
  std::vector<uint8_t> section(headerSize + data.size());
  section[3] = EFI_SECTION_GUID_DEFINED;
  size_t guidOffset = GUID_SECTION_GUID_OFFSET;
  size_t dataOffsetField = GUID_SECTION_DATA_OFFSET_OFFSET;
  size_t attributesField = GUID_SECTION_ATTRIBUTES_OFFSET;
  if (extended) {
    PutLe(section, 0, SECTION_EXTENDED_SIZE_MARK, 3);
    PutLe(section, GUID_SECTION2_EXTENDED_SIZE_OFFSET, section.size(), 4);
    guidOffset = GUID_SECTION2_GUID_OFFSET;
    dataOffsetField = GUID_SECTION2_DATA_OFFSET_OFFSET;
    attributesField = GUID_SECTION2_ATTRIBUTES_OFFSET;
  } else {
    PutLe(section, 0, section.size(), 3);
  }
  std::memcpy(section.data() + guidOffset, &definition, sizeof definition);
  // The data offset counts from the start of the section, so it differs between the two header
  // forms.
  PutLe(section, dataOffsetField, headerSize, 2);
  PutLe(section, attributesField, attributes, 2);
  std::copy(data.begin(), data.end(), section.begin() + static_cast<std::ptrdiff_t>(headerSize));
  return section;
}

std::vector<uint8_t> LzmaSection(std::span<const uint8_t> encapsulated,
                                 const LzmaCodingOptions& options) {
  return GuidDefinedSection(LzmaSectionGuid, EncodeLzma(encapsulated, options));
}

std::vector<uint8_t> JoinSections(std::initializer_list<std::span<const uint8_t>> sections) {
  std::vector<uint8_t> body;
  for (std::span<const uint8_t> section : sections) {
    // Padding goes in front of a section and not after it, so the body ends with the last
    // section's own bytes. Sections of 5 and 6 bytes start at 0 and 8 and give 14 bytes.
    body.resize(AlignUp(body.size(), 4), 0x00);
    body.insert(body.end(), section.begin(), section.end());
  }
  return body;
}

std::vector<uint8_t> BuildFfsFile(const FfsFileLayout& request) {
  size_t size = FFS_FILE_HEADER_SIZE + request.body.size();
  // The header is part of the size, so the check is made on the sum and not on the body alone.
  if (size > MaxFileSize) throw std::length_error("FFS file too large for its 24-bit size");
  std::vector<uint8_t> file(size);
  std::memcpy(file.data(), &request.name, sizeof request.name);
  file[FFS_FILE_TYPE_OFFSET] = request.type;
  file[FFS_FILE_ATTRIBUTES_OFFSET] = request.attributes;
  PutLe(file, FFS_FILE_SIZE_OFFSET, size, 3);
  std::copy(request.body.begin(), request.body.end(), file.begin() + FFS_FILE_HEADER_SIZE);
  // The vector starts zeroed, so the checksum and state fields still read as zero here. Name,
  // type, attributes and size must already be in place, or the sum would not cover them.
  std::span<uint8_t> header(file.data(), FFS_FILE_HEADER_SIZE);
  // The header checksum treats the file checksum and the state as zero, so both are set after it.
  header[FFS_FILE_INTEGRITY_CHECK_OFFSET] = static_cast<uint8_t>(-Sum8(header));
  // The file checksum covers the body only. Without the checksum attribute the fixed value is
  // stored instead.
  header[FFS_FILE_INTEGRITY_CHECK_OFFSET + 1] =
      (request.attributes & FfsAttributeChecksum)
          ? static_cast<uint8_t>(-Sum8(std::span<const uint8_t>(file).subspan(FFS_FILE_HEADER_SIZE)))
          : FfsFixedChecksum;
  header[FFS_FILE_STATE_OFFSET] = FfsStateValidFile;
  return file;
}

FirmwareVolumeBuilder::FirmwareVolumeBuilder(FileSystem fileSystem, uint32_t blockSize)
    : fileSystem_(fileSystem), blockSize_(blockSize) {
  // build divides by the block size, both when rounding the length and when counting blocks.
  if (blockSize == 0) throw std::invalid_argument("block size 0");
}

void FirmwareVolumeBuilder::addFileBytes(std::vector<uint8_t> file) { files_.push_back(std::move(file)); }

// Offsets are computed afresh from the files' sizes. A 30-byte file at offset 72 ends at 102, so
// the next one starts at 104.
std::vector<size_t> FirmwareVolumeBuilder::fileOffsets() const {
  std::vector<size_t> offsets;
  size_t at = VolumeHeaderLength;
  for (const auto& file : files_) {
    at = AlignUp(at, 8);
    offsets.push_back(at);
    at += file.size();
  }
  return offsets;
}

uint16_t VolumeHeaderChecksum(std::span<const uint8_t> header) {
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < header.size(); i += 2) {
    // Skipping the stored field lets the same function compute a new checksum or recompute that of
    // a finished header.
    if (i == FV_HEADER_CHECKSUM_OFFSET) continue;
    sum = static_cast<uint16_t>(sum + GetLe(header, i, 2));
  }
  return static_cast<uint16_t>(-sum);
}

std::vector<uint8_t> FirmwareVolumeBuilder::build(uint64_t minimumLength) const {
  std::vector<size_t> offsets = fileOffsets();
  size_t used = files_.empty() ? VolumeHeaderLength : offsets.back() + files_.back().size();
  // With 0x1000-byte blocks, 0x1234 used bytes give a volume of 0x2000, and a minimumLength of
  // 0x3001 gives 0x4000.
  uint64_t length = AlignUp(std::max<uint64_t>(used, minimumLength), blockSize_);
  if (length > (uint64_t{1} << 32)) throw std::length_error("volume larger than 4 GiB");

  std::vector<uint8_t> volume(length, ErasedByte);
  std::span<uint8_t> header(volume.data(), VolumeHeaderLength);
  // The header is cleared from the erased value first, so fields not written below, the closing
  // block map entry among them, read as zero.
  std::fill(header.begin(), header.end(), 0x00);
  const EFI_GUID& fileSystem =
      fileSystem_ == FileSystem::Ffs2 ? FirmwareFileSystem2Guid : FirmwareFileSystem3Guid;
  std::memcpy(volume.data() + FV_HEADER_FILE_SYSTEM_GUID_OFFSET, &fileSystem, sizeof fileSystem);
  PutLe(header, FV_HEADER_FV_LENGTH_OFFSET, length, 8);
  PutLe(header, FV_HEADER_SIGNATURE_OFFSET, EFI_FVH_SIGNATURE, 4);
  PutLe(header, FV_HEADER_ATTRIBUTES_OFFSET, DefaultVolumeAttributes, 4);
  PutLe(header, FV_HEADER_HEADER_LENGTH_OFFSET, VolumeHeaderLength, 2);
  header[FV_HEADER_REVISION_OFFSET] = VolumeRevision;
  PutLe(header, FV_HEADER_BLOCK_MAP_OFFSET, length / blockSize_, 4);  // then the {0, 0} entry
  PutLe(header, FV_HEADER_BLOCK_MAP_OFFSET + 4, blockSize_, 4);
  // This comes last because the checksum covers every other field of the header.
  PutLe(header, FV_HEADER_CHECKSUM_OFFSET, VolumeHeaderChecksum(header), 2);

  // Gaps before an aligned file stay erased, as a flash programmer leaves them.
  for (size_t i = 0; i < files_.size(); i++) {
    std::copy(files_[i].begin(), files_[i].end(), volume.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
  }
  return volume;
}

std::optional<uint16_t> FindFileIntegrityCheck(std::span<const uint8_t> volume, const EFI_GUID& name) {
  if (volume.size() < VolumeHeaderLength) return std::nullopt;
  // The smaller of the stated and the actual length bounds the walk, so a wrong FvLength cannot
  // lead a read past the image.
  uint64_t length = std::min<uint64_t>(GetLe(volume, FV_HEADER_FV_LENGTH_OFFSET, 8), volume.size());
  uint64_t at = GetLe(volume, FV_HEADER_HEADER_LENGTH_OFFSET, 2);
  if (at < VolumeHeaderLength) return std::nullopt;
  while (at + FFS_FILE_HEADER_SIZE <= length) {
    uint64_t size = GetLe(volume, at + FFS_FILE_SIZE_OFFSET, 3);
    // A size of 0 would keep the walk at the same place forever. Erased space reads as size
    // 0xFFFFFF and ends the walk here when less than that remains.
    if (size < FFS_FILE_HEADER_SIZE || size > length - at) return std::nullopt;
    if (std::memcmp(volume.data() + at, &name, sizeof name) == 0) {
      return static_cast<uint16_t>(GetLe(volume, at + FFS_FILE_INTEGRITY_CHECK_OFFSET, 2));
    }
    // Rounds from the volume base, as fileOffsets does; the two must stay in step for files to be
    // found.
    at = AlignUp(at + size, 8);
  }
  return std::nullopt;
}

}  // namespace board
