#include "tools/qelboard/PeimFile.h"

#include <iterator>
#include <cstring>
#include <stdexcept>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "board/flash/FirmwareVolumeBuilder.h"

namespace qelboard {
namespace {

constexpr uint32_t SectionHeaderSize = 4;
constexpr uint32_t FileAlignmentInVolume = 8;
// The file data alignments that the attribute's three bits can ask for, by their value.
constexpr uint32_t DataAlignments[] = {1, 16, 128, 512, 1024, 4096, 32768, 65536};
constexpr unsigned DataAlignmentShift = 3;

uint32_t AlignUp4(uint32_t value) { return (value + 3u) & ~3u; }

// Only the PCD database is a dependency: the module reads and writes its platform values
// unconditionally from the first step of the bring-up. Every other PPI it uses is looked up and
// tested at its use (status-code router, variable store) or waited for by a notification (memory
// discovery, MP services), so a platform without them still gets a module that runs.
std::vector<uint8_t> PeiDepex() {
  std::vector<uint8_t> expression{DepexPush};
  const uint8_t* guid = reinterpret_cast<const uint8_t*>(&PcdPpiGuid);
  expression.insert(expression.end(), guid, guid + sizeof(EFI_GUID));
  expression.push_back(DepexEnd);
  return board::LeafSection(SectionTypePeiDepex, expression);
}

std::vector<uint8_t> UserInterfaceSection() {
  std::vector<uint8_t> name;
  for (const char* c = QelEarlyVideoPeimName; ; c++) {
    name.push_back(static_cast<uint8_t>(*c));
    name.push_back(0);
    if (*c == 0) break;
  }
  return board::LeafSection(SectionTypeUserInterface, name);
}

uint8_t DataAlignmentAttribute(uint32_t alignment) {
  for (unsigned value = 0; value < std::size(DataAlignments); value++) {
    if (DataAlignments[value] >= alignment) return static_cast<uint8_t>(value << DataAlignmentShift);
  }
  throw std::invalid_argument("section alignment " + std::to_string(alignment) + " is more than a file can ask for");
}

}  // namespace

PeimFile BuildPeimFile(PeImage image, std::optional<uint32_t> fileAddress) {
  uint32_t alignment = image.sectionAlignment();
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    throw std::invalid_argument("section alignment " + std::to_string(alignment) + " is not a power of two");
  }
  if (fileAddress && *fileAddress % FileAlignmentInVolume != 0) {
    throw std::invalid_argument("a file in a volume starts 8-byte aligned");
  }
  std::vector<uint8_t> depex = PeiDepex();
  uint32_t padAt = FFS_FILE_HEADER_SIZE + AlignUp4(static_cast<uint32_t>(depex.size()));
  // Where the data would start with no pad, measured from what is aligned: the address in
  // flash, or the file's data, which the volume aligns as the attribute asks.
  uint32_t origin = fileAddress ? *fileAddress : uint32_t{FFS_FILE_HEADER_SIZE};
  uint32_t unpadded = fileAddress ? *fileAddress + padAt + SectionHeaderSize : padAt + SectionHeaderSize - origin;
  uint32_t padSize = (alignment - unpadded % alignment) % alignment;
  if (padSize != 0 && padSize < SectionHeaderSize) padSize += alignment;  // a pad holds its header

  PeimFile file;
  file.imageOffset = padAt + padSize + SectionHeaderSize;
  if (fileAddress) {
    uint64_t imageAddress = uint64_t{*fileAddress} + file.imageOffset;
    if (imageAddress + image.sizeOfImage() > 0x100000000ull) {
      throw std::invalid_argument("the image would run past 4 GiB");
    }
    image.rebase(static_cast<uint32_t>(imageAddress));
    file.imageAddress = static_cast<uint32_t>(imageAddress);
  }

  std::vector<uint8_t> pad = padSize != 0 ? board::RawSection(std::vector<uint8_t>(padSize - SectionHeaderSize, 0))
                                          : std::vector<uint8_t>{};
  std::vector<uint8_t> pe32 = board::LeafSection(SectionTypePe32, image.bytes());
  std::vector<uint8_t> ui = UserInterfaceSection();
  board::FfsFileLayout definition;
  definition.name = QelEarlyVideoPeimFileGuid;
  definition.type = FvFileTypePeim;
  definition.attributes = board::FfsAttributeChecksum | (fileAddress ? uint8_t{0} : DataAlignmentAttribute(alignment));
  definition.body = board::JoinSections({depex, pad, pe32, ui});
  file.bytes = board::BuildFfsFile(definition);
  return file;
}

}  // namespace qelboard
