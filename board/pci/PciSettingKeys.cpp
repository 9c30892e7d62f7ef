#include "board/BoardSettings.h"

namespace board {

const std::vector<SettingSpec>& PciSettingSpecs() {
  static const std::vector<SettingSpec> specs = {};
  return specs;
}

}  // namespace board
