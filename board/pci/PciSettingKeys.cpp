/*
 * Declares the settings that shape the PCI part of the board, each with its name pattern, type,
 * default and description.
 */
#include "board/BoardSettings.h"

namespace board {

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. The 0-255 limit on chip.revision is only described here; AssemblePciTopology enforces it.
const std::vector<SettingDefinition>& PciSettingDefinitions() {
  static const std::vector<SettingDefinition> keys = {
      {"chip\\.revision", "uint", "0x41",
       "PCI revision of the graphics function 10:00.0 (0-255); the chip code picks its "
       "initialisation by it"},
      {"pci\\.graphics", "enum:present|absent|unplugged", "present",
       "the ASPEED functions behind the root port 00:1C.5: both, the bridge without the graphics "
       "function, or nothing (no card in the slot)"},
      // Read through the generic pcd.N key; listed for its meaning.
      {"pcd\\.23", "uint", nullptr,
       "placement selector: 0x40000000, 0x60000000, 0x70000000, 0x90000000, 0xC0000000 place the "
       "frame buffer at 0x64000000, 0x80000000, 0x8E000000, 0xAA000000, 0xD4000000 before every "
       "character; 0x80000000 follows the graphics function's BAR0; anything else leaves it"},
  };
  return keys;
}

}  // namespace board
