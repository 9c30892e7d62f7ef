/*
 * Lists the setting keys that shape the PCI tree, each with a type, a default and a help text. The
 * keys escape their dots, so they are patterns: the entry pci\.graphics is the setting that the
 * topology code reads as pci.graphics.
 */
#include "board/BoardSettings.h"

namespace board {

const std::vector<SettingDefinition>& PciSettingDefinitions() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The AspeedTopology constructor compares the enum words as strings, so a word added here
  // attaches nothing there until it gets a branch. The type "uint" carries no range: the readers
  // check 8 or 16 bits themselves.
  static const std::vector<SettingDefinition> keys = {
      {"chip\\.revision", "uint", "0x41",
       "PCI revision of the graphics function 10:00.0 (0-255); the chip code picks its "
       "initialisation by it"},
      {"pci\\.graphics", "enum:present|absent|unplugged|endpoint|vga|testdev", "present",
       "behind the root port 00:1C.5: both ASPEED functions, the bridge without the graphics "
       "function, nothing (no card in the slot), a test endpoint (class 00:FF) or a VGA device "
       "(class 03:00) in the bridge's place at 0F:00.0, or the bridge with a test endpoint in the "
       "graphics function's place at 10:00.0"},
      {"pci\\.root_port", "enum:bridge|endpoint|absent", "bridge",
       "what answers at 00:1C.5: the root port (a PCI bridge), a test endpoint (class 00:FF) with "
       "nothing behind it, or nothing"},
      {"pci\\.bridge_io_base", "uint", "0",
       "power-on value of the I/O base register (0x1C, bits 4-7) of the root port and the ASPEED "
       "bridge; QEMU's bridges start at 0xF0 (window closed)"},
      {"pci\\.bridge_memory_base", "uint", "0",
       "power-on value of the memory base register (0x20, 16 bits, bits 4-15) of the root port and "
       "the ASPEED bridge; QEMU's bridges start at 0xFFF0 (window closed)"},
      // Read through the generic pcd.N key; listed for its meaning.
      {"pcd\\.23", "uint", nullptr,
       "placement selector: 0x40000000, 0x60000000, 0x70000000, 0x90000000, 0xC0000000 place the "
       "frame buffer at 0x64000000, 0x80000000, 0x8E000000, 0xAA000000, 0xD4000000 before every "
       "character; 0x80000000 follows the graphics function's BAR0; anything else leaves it"},
  };
  return keys;
}

}  // namespace board
