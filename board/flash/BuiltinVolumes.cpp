// The built-in volumes, from the bytes made when the board was built.
#include <span>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FlashLayout.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LogoStripTable.h"
#include "board/flash/BootScreenVolumes.h"
#include "board/flash/BuiltinVolumeData.h"
#include "board/flash/FirmwareVolumeBuilder.h"

namespace board {

namespace data = builtin_volume_data;

// Strip k takes the bytes between offsets k and k + 1, so the offsets table needs one entry more
// than LogoStripCount. The spans refer to the generated bytes in place.
std::vector<uint8_t> BuiltinLogoVolume(std::optional<LogoFingerprint> fingerprint) {
  std::vector<std::span<const uint8_t>> strips;
  for (size_t k = 0; k < data::LogoStripCount; k++) {
    strips.emplace_back(data::LogoStripBytes + data::LogoStripOffsets[k],
                        data::LogoStripOffsets[k + 1] - data::LogoStripOffsets[k]);
  }
  return AssembleLogoVolume(strips, fingerprint);
}

// The first call copies the generated bytes; later calls return that same vector.
const std::vector<uint8_t>& BuiltinMainVolume() {
  static const std::vector<uint8_t> volume(data::MainVolumeBytes, data::MainVolumeBytes + data::MainVolumeSize);
  return volume;
}

uint16_t BuiltinDefaultLogoCheck() {
  // The direct dereference relies on the built-in main volume holding a file named
  // DefaultLogoFileGuid.
  static const uint16_t check = *FindFileIntegrityCheck(BuiltinMainVolume(), DefaultLogoFileGuid);
  return check;
}

}  // namespace board
