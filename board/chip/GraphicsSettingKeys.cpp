#include "board/BoardSettings.h"

namespace board {

const std::vector<SettingSpec>& GraphicsSettingSpecs() {
  static const std::vector<SettingSpec> keys = {
      {"chip\\.memory_running", "bool", "1",
       "the BMC has started the graphics chip's memory before the host runs: CRD0 reads 0xC0 "
       "(bit 7 running, bit 6 ready) from power-on; 0: a cold chip whose memory waits for its "
       "initialisation"},
      {"chip\\.dram_mb", "enum:8|16|32|64|128|256|512|1024|2048", "64",
       "size of the graphics chip's DRAM in MiB; addresses beyond it alias onto it"},
      {"chip\\.vga_enabled", "bool", "0",
       "port 0x3C3 bit 0 already set at power-on (an earlier agent enabled VGA decoding; the "
       "miscellaneous output then holds 0x67)"},
  };
  return keys;
}

}  // namespace board
