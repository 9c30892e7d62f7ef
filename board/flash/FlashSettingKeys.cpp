/*
 * Describes the flash settings: key pattern, accepted values, default and help text. AssembleFlash
 * acts on the same keys and words, so a change here needs one there.
 */
#include "board/BoardSettings.h"

namespace board {

const std::vector<SettingDefinition>& FlashSettingDefinitions() {
  // The addresses and sizes in the help texts are literal copies of what FlashMap.h defines:
  // 0xFFA90000 - 0xFF130000 is the 0x960000 stated for the main volume.
  static const std::vector<SettingDefinition> keys = {
      {"flash\\.logo", "enum-or-path:builtin|absent", "builtin",
       "logo data volume at 0xFFA90000: the built-in picture, none, or a volume file (at most "
       "0x570000 bytes, up to 4 GiB), e.g. from qelboard pack-logo"},
      {"flash\\.fingerprint", "enum:match|mismatch|absent|unchecked", "match",
       "fingerprint file of the built-in logo volume: the main volume's default logo checksum, "
       "another value, no file, or flag 0x00 (not compared)"},
      {"flash\\.main", "enum-or-path:builtin|absent", "builtin",
       "main firmware volume at 0xFF130000: the built-in one with the default logo file, none, or "
       "a volume file (at most 0x960000 bytes), e.g. from qelboard pack-main"},
      {"flash\\.image", "path", nullptr,
       "a raw flash image (at most 16 MiB) placed to end at 4 GiB instead of the volumes above; "
       "the other flash settings are then not used"},
  };
  return keys;
}

}  // namespace board
