/*
 * Builds the settings rows for the setup variables: for each default variable a presence row, a
 * size row and a row matching its single bytes. The rows hold bare character pointers, so a first
 * static table owns the strings and a second one points into it. Both are built on the first call
 * and last until the program ends.
 */
#include <cstdio>
#include <string>

#include "board/BoardSettings.h"
#include "board/pei/SetupVariables.h"

namespace board {
namespace {

std::string DefaultBytes(const SetupVariableDefault& variable) {
  std::string text;
  for (const auto& [offset, value] : variable.bytes) {
    // Separator, "=0x", two hex digits and the terminator take 7 of the 16 characters, which
    // leaves nine digits for the offset. Bytes 5 = 1 and 12 = 15 give "5=0x01 12=0x0F".
    char byte[16];
    std::snprintf(byte, sizeof byte, "%s%zu=0x%02X", text.empty() ? "" : " ", offset, value);
    text += byte;
  }
  return text;
}

}  // namespace

// One row per variable and field, so that each key reads plainly in the settings table.
const std::vector<SettingDefinition>& VariableSettingDefinitions() {
  struct Texts {
    std::string pattern;
    const char* kind;
    std::string defaultValue, description;  // an empty default: none
  };
  static const std::vector<Texts> texts = [] {
    std::vector<Texts> list;
    for (const SetupVariableDefault& v : SetupVariableDefaults()) {
      std::string key = std::string("var\\.") + v.name;
      list.push_back({key, "enum:present|absent", "present",
                      std::string("setup variable ") + v.name + " stored or not (the defaults "
                      "show the logo, the initialising line and both markers in white on black)"});
      list.push_back({key + "\\.size", "uint", std::to_string(v.size),
                      std::string("stored size of ") + v.name + " in bytes, at most 65536: larger "
                      "than the module's buffer of " + std::to_string(v.size) + " makes the read "
                      "fail with buffer-too-small, smaller leaves the bytes beyond it unstored"});
      // Only digits match here, so this pattern cannot also claim the size row's key.
      list.push_back({key + "\\.[0-9]+", "uint", "",
                      std::string("byte 0-255 of ") + v.name + " at offset N, inside the stored "
                      "size (set by default: " + DefaultBytes(v) + "; all others 0)"});
    }
    return list;
  }();
  // Must come after texts is complete: a growing vector moves its strings, which can leave earlier
  // c_str pointers dangling.
  static const std::vector<SettingDefinition> keys = [] {
    std::vector<SettingDefinition> list;
    for (const Texts& t : texts) {
      list.push_back({t.pattern.c_str(), t.kind,
                      t.defaultValue.empty() ? nullptr : t.defaultValue.c_str(),
                      t.description.c_str()});
    }
    return list;
  }();
  return keys;
}

}  // namespace board
