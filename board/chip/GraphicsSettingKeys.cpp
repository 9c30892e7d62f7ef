/*
 * Declares the settings that configure the simulated graphics chip and its DRAM as one constant
 * table, so this code parses and applies nothing itself. Each row gives a key pattern, a type, a
 * default written as text and a help text that states what the value means. The enum types carry
 * their permitted words after the colon, separated by bars. A new setting is a new row here, plus
 * the code that acts on it.
 */
#include "board/BoardSettings.h"

namespace board {

// The table is a function-local static: the first call builds it, under the language's thread-safe
// initialisation, and later calls return the same object. In the keys, the doubled backslash
// leaves one in the string, so the dot is escaped as a regular expression needs it. The null
// default of the eye path marks that no file is named, unlike the textual "0" of the numeric rows.
const std::vector<SettingDefinition>& GraphicsSettingDefinitions() {
  static const std::vector<SettingDefinition> keys = {
      {"chip\\.memory_running", "bool", "1",
       "the BMC has started the graphics chip's memory before the host runs: CRD0 reads 0xC0 "
       "(bit 7 running, bit 6 ready) from power-on; 0: a cold chip whose memory waits for its "
       "initialisation"},
      {"chip\\.dram_mb", "enum:8|16|32|64|128|256|512|1024|2048", "64",
       "size of the graphics chip's DRAM in MiB; addresses beyond it alias onto it"},
      {"chip\\.vga_enabled", "bool", "0",
       "port 0x3C3 bit 0 already set at power-on (an earlier agent enabled VGA decoding; the "
       "miscellaneous output then holds 0x67)"},
      {"chip\\.strap", "uint", "0",
       "the chip's strap register SC 0x70 (32 bits): bit 24 picks the memory fitted (revision 0x40 "
       "class: parameter set B, calibrated; revision 0x20 class: DDR2), bit 23 the memory-clock "
       "choice, bits 25-26 the timing selector"},
      {"chip\\.early_calibration", "bool", "0",
       "revisions below 0x20: the memory fitted needs its delay calibrated; MC 0x120 reads 0x5061 "
       "once the memory has started, and each byte of MC 0x68 must lie inside the eye"},
      {"chip\\.mc7c_power_on", "uint", "0",
       "the memory controller's MC 0x7C (test pattern) at power-on (32 bits); revision 0x20 class: 0x02 in bits "
       "24-31 with strap bit 23 set fits memory that runs at memory clock 0x01D0, anything else "
       "memory that runs at 0x03F1"},
      {"chip\\.keeps_mc04_bit10", "bool", "1",
       "revision 0x20 class: MC 0x04 bit 10 holds what is written, the controller has the "
       "phase-offset circuit (MC 0x60 bits 8-12 matter, MC 0x8C measures); 0: the bit reads 0 "
       "and there is no such circuit"},
      {"chip\\.fault", "enum:none|keys|engine-stuck|engine-fails|measure-stuck|never-ready", "none",
       "keys: no key is ever acknowledged (SC 0x00, MC 0x00, MC 0x100 read 0; the blocks stay "
       "closed); engine-stuck: the memory test engine never finishes a run; engine-fails: every "
       "run fails every data bit; measure-stuck: the revision-0x20 class's phase-offset "
       "measurement never finishes (MC 0x80 bit 31 stays 0); never-ready: CRD0 bit 6 (memory "
       "ready) never reads 1, on a cold chip or a warm one"},
      {"dram\\.seed", "uint", "0",
       "0: the documented default eye; N: an eye drawn from seed N (also seeds the soft-edge "
       "failures)"},
      {"dram\\.eye", "path", nullptr,
       "the eye from a JSON file (format in docs/eye-files.md); replaces the eye of dram.seed where it "
       "names a setting"},
      {"dram\\.interface_failures", "uint", "0",
       "the first N memory-interface starts (MC 0x60 bit 0) fail: MC 0x300 shows bit 17 or 19 and "
       "the interface does not run"},
  };
  // Returned by reference without a copy; this is valid only because the vector is static, as a
  // plain local would be gone once the function returns.
  return keys;
}

}  // namespace board
