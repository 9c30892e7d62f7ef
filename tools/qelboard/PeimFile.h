#pragma once
// The module as a PEI core finds it in a firmware volume: a PEIM FFS file holding a PEI
// dependency expression, a pad, the PE32 image and the module's name.
#include <cstdint>
#include <optional>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "tools/qelboard/PeImage.h"

namespace qelboard {

// The file's name is QelEarlyVideoPeimFileGuid (ModuleGuids.h), the FILE_GUID of the EDK2 INF.
inline constexpr char QelEarlyVideoPeimName[] = "QelEarlyVideoPeim";

inline constexpr uint8_t FvFileTypePeim = 0x06;
inline constexpr uint8_t SectionTypePe32 = 0x10;
inline constexpr uint8_t SectionTypeUserInterface = 0x15;
inline constexpr uint8_t SectionTypePeiDepex = 0x1B;
inline constexpr uint8_t DepexPush = 0x02;
inline constexpr uint8_t DepexEnd = 0x08;

struct PeimFile {
  std::vector<uint8_t> bytes;
  uint32_t imageOffset = 0;                 // of the PE32 data, from the file's first byte
  std::optional<uint32_t> imageAddress;     // where the image executes, when the place is known
};

// Lays the file out for a file that will sit at fileAddress (8-byte aligned, as every file of a
// volume): the pad puts the PE32 data on the image's section alignment there, and the image is
// rebased to the address it then executes at. Without an address the pad aligns the data relative
// to the file's data, and the file's alignment attribute asks the volume for at least as much.
// Throws std::invalid_argument for an alignment or address that cannot be met.
PeimFile BuildPeimFile(PeImage image, std::optional<uint32_t> fileAddress);

}  // namespace qelboard
