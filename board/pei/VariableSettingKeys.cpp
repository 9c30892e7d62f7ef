#include "board/BoardSettings.h"

namespace board {

const std::vector<SettingSpec>& VariableSettingSpecs() {
  static const std::vector<SettingSpec> specs = {
      {"var\\.(Setup|QuorvinSetup|IntelSetup)", "enum:present|absent", "present",
       "setup variable stored or not; the defaults show the logo, the initialising line and "
       "both markers in white on black"},
      {"var\\.(Setup|QuorvinSetup|IntelSetup)\\.size", "uint", nullptr,
       "stored size in bytes (default 3803, 82, 556; at most 65536): larger than the module's "
       "buffer makes the read fail with buffer-too-small, smaller cuts the variable short"},
      {"var\\.(Setup|QuorvinSetup|IntelSetup)\\.[0-9]+", "uint", nullptr,
       "byte value 0-255 at that offset, which must lie inside the stored size (defaults: Setup "
       "8=0x0F 9=0 11=1 320=1 3801=1, QuorvinSetup 81=1, IntelSetup 215=1, all others 0)"},
  };
  return specs;
}

}  // namespace board
