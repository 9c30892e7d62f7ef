// Every board setting, with its kind, default and meaning. The table of keys in docs/settings.md is this list.
#include "board/BoardSettings.h"
#include "board/dram/EyeFamilies.h"

namespace board {

// Patterns are regular expressions matched against the whole key, so dots are escaped and
// pointer_table does not also catch pointer_table.fill. The limits given in the descriptions, such
// as 255 for cpu.aps, are text: set() only checks that a uint fits 64 bits. A PCD token has no
// default, so get() gives an empty string until one is set.
const std::vector<SettingDefinition>& FoundationSettingDefinitions() {
  // Built on the first call and kept until exit, so references and entry pointers handed out stay
  // valid.
  static const std::vector<SettingDefinition> keys = {
      // PEI foundation and platform PPIs
      {"ppi\\.mp", "enum:present|absent|late|fail", "present",
       "MP services: installed before the module runs, never, after memory discovery, or present "
       "but StartupAllAPs fails"},
      {"ppi\\.status_code", "enum:present|absent|fail", "present",
       "status-code router (EFI_PEI_RSC_HANDLER_PPI); fail: Register refuses"},
      {"ppi\\.variables", "enum:present|absent|fail", "present",
       "variable service (EFI_PEI_READ_ONLY_VARIABLE2_PPI); fail: every read fails"},
      {"pei\\.memory_discovered", "bool", "0",
       "after the entry point, install permanent memory (the HOB list moves)"},
      {"pei\\.hob_space", "uint", "65536",
       "bytes of HOB space in temporary memory, at most 8388608"},
      {"pei\\.pool_space", "uint", "262144",
       "bytes of pool that AllocatePool can hand out, at most 16777216"},
      {"pei\\.install_ppi_status", "uint", "0",
       "non-zero: InstallPpi called by a module fails with this status (32 bits)"},
      {"cpu\\.aps", "uint", "3", "number of application processors, at most 255"},
      {"pointer_table", "enum:present|absent", "present",
       "present: an earlier module left the pointer table with slot 2 filled, and moves it with "
       "the HOB list when permanent memory is installed; absent: the module creates it"},
      {"pointer_table\\.fill", "bool", "1",
       "with pointer_table=absent: after the entry point another platform module fills slot 2 "
       "and its relocation word"},
      {"pei\\.system_memory", "uint", "0",
       "bytes of system memory from address 0 that a resource descriptor HOB describes before the "
       "module runs (0: none), at most 4294967296"},
      {"acpi\\.decode", "bool", "0", "ACPI I/O decoding already on at power-on (base 0x500)"},
      {"acpi\\.function", "enum:pm|sata", "pm",
       "what answers at 00:1F.2: the power-management function that holds the ACPI base (class "
       "05:80), or a SATA controller (class 01:06, as on QEMU's q35) with the ACPI block elsewhere"},
      {"pcd\\.[0-9]+", "uint", nullptr, "initial value of PCD token N (0-4294967295)"},
      {"pcd_fixed\\.[0-9]+", "bool", "0",
       "1: sets of PCD token N report success but change nothing (the platform's database gives "
       "that number to another, fixed value)"},
  };
  return keys;
}

// Joins the families into the one table that key lookup scans. The first matching pattern wins
// there, so the order of the families matters if two patterns could match the same key.
const std::vector<SettingDefinition>& AllSettingDefinitions() {
  static const std::vector<SettingDefinition> all = [] {
    std::vector<SettingDefinition> list;
    // A family left out of this list has its keys refused as unknown, even if its table exists.
    for (const auto* family : {&FoundationSettingDefinitions(), &PciSettingDefinitions(),
                               &GraphicsSettingDefinitions(), &EyeShapeSettingDefinitions(), &FlashSettingDefinitions(),
                               &VariableSettingDefinitions()}) {
      // Copies only the four pointers of each definition; the texts they point to are shared with
      // the family's own table.
      list.insert(list.end(), family->begin(), family->end());
    }
    return list;
  }();
  return all;
}

}  // namespace board
