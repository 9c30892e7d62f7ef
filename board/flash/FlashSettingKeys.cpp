#include "board/BoardSettings.h"

namespace board {

const std::vector<SettingSpec>& FlashSettingSpecs() {
  static const std::vector<SettingSpec> specs = {};
  return specs;
}

}  // namespace board
