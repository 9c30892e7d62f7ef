#pragma once
// Builds PI firmware volumes on the host, the way a firmware build lays them out in flash: a
// volume header with its block map and checksum, FFS files with header and data checksums and the
// state of a valid file (erase polarity 1), sections 4-byte aligned inside a file, files 8-byte
// aligned inside the volume, and erased space (0xFF) up to FvLength.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiFirmwareVolume.h"

namespace board {

inline constexpr uint8_t FvFileTypeRaw = 0x01;
inline constexpr uint8_t FvFileTypeFreeform = 0x02;
inline constexpr uint8_t FfsAttributeChecksum = 0x40;
inline constexpr uint8_t FfsFixedChecksum = 0xAA;
// Header construction, header valid and data valid, each bit cleared from the erased 1.
inline constexpr uint8_t FfsStateValidFile = 0xF8;
inline constexpr uint8_t ErasedByte = 0xFF;

// Read enabled and its status, sticky write, memory mapped, erase polarity 1, 8-byte alignment.
inline constexpr uint32_t DefaultVolumeAttributes = 0x00030E06;
inline constexpr uint16_t VolumeHeaderLength = FV_HEADER_BLOCK_MAP_OFFSET + 16;
inline constexpr uint8_t VolumeRevision = 2;
inline constexpr uint32_t DefaultBlockSize = 0x1000;

enum class FileSystem { Ffs2, Ffs3 };

struct LzmaCodingOptions {
  uint32_t lc = 3;  // lc + lp of at most 3 keeps the decoder's tables within 16 KiB
  uint32_t lp = 0;
  uint32_t pb = 2;
  uint32_t dictionarySize = 1u << 16;
};

// An LZMA-alone stream: properties byte, dictionary size, the exact 64-bit decoded size, then the
// compressed data without an end marker (the size says where it ends).
std::vector<uint8_t> EncodeLzma(std::span<const uint8_t> data, const LzmaCodingOptions& options = {});

// A section of the common 4-byte header form: 24-bit size and type, then the payload.
std::vector<uint8_t> LeafSection(uint8_t type, std::span<const uint8_t> payload);
std::vector<uint8_t> RawSection(std::span<const uint8_t> payload);
// A GUID-defined section with its data right after the header. The extended header form (Size
// 0xFFFFFF, the size in ExtendedSize) is used when asked for or when the size needs it.
std::vector<uint8_t> GuidDefinedSection(const EFI_GUID& definition, std::span<const uint8_t> data,
                                        uint16_t attributes = EFI_GUIDED_SECTION_PROCESSING_REQUIRED,
                                        bool extended = false);
// The sections encapsulated in an LZMA-compressed GUID-defined section.
std::vector<uint8_t> LzmaSection(std::span<const uint8_t> encapsulated,
                                 const LzmaCodingOptions& options = {});
// Sections one after another, each starting 4-byte aligned (zero padding between them).
std::vector<uint8_t> JoinSections(std::initializer_list<std::span<const uint8_t>> sections);

struct FfsFileLayout {
  EFI_GUID name{};
  uint8_t type = FvFileTypeFreeform;
  uint8_t attributes = FfsAttributeChecksum;
  std::vector<uint8_t> body;  // the file's sections
};

// The file's header (name, checksums, type, attributes, size, state) followed by its body.
std::vector<uint8_t> BuildFfsFile(const FfsFileLayout& file);

class FirmwareVolumeBuilder {
 public:
  explicit FirmwareVolumeBuilder(FileSystem fileSystem, uint32_t blockSize = DefaultBlockSize);

  void addFile(const FfsFileLayout& file) { addFileBytes(BuildFfsFile(file)); }
  // A file exactly as given, for images whose files are not what their headers say.
  void addFileBytes(std::vector<uint8_t> file);
  // Offset from the volume base of each file added, in order.
  std::vector<size_t> fileOffsets() const;

  // The whole volume; FvLength is the smallest multiple of the block size that holds every file,
  // or minimumLength rounded up to the block size when that is more.
  std::vector<uint8_t> build(uint64_t minimumLength = 0) const;

 private:
  FileSystem fileSystem_;
  uint32_t blockSize_;
  std::vector<std::vector<uint8_t>> files_;
};

// The 16-bit word that makes the header's words sum to zero; the field itself counts as zero.
uint16_t VolumeHeaderChecksum(std::span<const uint8_t> header);

// The IntegrityCheck word of the first file of that name in the volume image, read the way the
// volume is laid out; nothing if the image holds no such file or is not a well-formed volume.
std::optional<uint16_t> FindFileIntegrityCheck(std::span<const uint8_t> volume, const EFI_GUID& name);

void PutLe(std::span<uint8_t> bytes, size_t offset, uint64_t value, unsigned width);
uint64_t GetLe(std::span<const uint8_t> bytes, size_t offset, unsigned width);

}  // namespace board
