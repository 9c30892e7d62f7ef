// A board's config file as `qelboard boot --config FILE` reads it, any bytes as the file: one JSON
// object of settings, every key declared and every value of its key's kind, or a refusal.
//
// Input: the file's bytes.
//
// Properties: the file is taken or refused with a SettingsError, never anything else (another
// exception, a crash, a hang on deep nesting or a long text); a taken file holds only values of
// their keys' kinds (a number setting reads back through getUint, a switch is 0 or 1, a word is one
// of its key's words); and a board is built from it or refused as qelboard refuses one, with an
// exception. Settings that name files are kept from the board: a path from the fuzzer could name
// a device that never ends or blocks.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <regex>
#include <string>

#include "board/BoardSettings.h"
#include "support/FuzzBoard.h"

namespace {

const board::SettingDefinition* DefinitionOf(const std::string& key) {
  for (const board::SettingDefinition& entry : board::AllSettingDefinitions()) {
    if (std::regex_match(key, std::regex(entry.pattern))) return &entry;
  }
  return nullptr;
}

bool IsWordOf(const std::string& words, const std::string& value) {
  size_t start = 0;
  for (;;) {
    size_t bar = words.find('|', start);
    if (words.compare(start, bar == std::string::npos ? std::string::npos : bar - start, value) == 0 &&
        (bar == std::string::npos ? words.size() - start : bar - start) == value.size()) {
      return true;
    }
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::InputFile file;
  board::BoardSettings settings;
  try {
    settings.setFromJsonFile(file.write(data, size));
  } catch (const board::SettingsError&) {
    return 0;
  }
  bool namesAFile = false;
  for (const auto& [key, value] : settings.explicitValues()) {
    const board::SettingDefinition* entry = DefinitionOf(key);
    fuzzsupport::Require(entry != nullptr, "every key taken is a declared setting");
    std::string kind = entry->kind;
    if (kind == "uint") {
      try {
        settings.getUint(key);
      } catch (const board::SettingsError&) {
        fuzzsupport::Fail("a number setting taken reads back as a number");
      }
    } else if (kind == "bool") {
      fuzzsupport::Require(value == "0" || value == "1", "a switch taken is 0 or 1");
    } else if (kind.rfind("enum:", 0) == 0) {
      fuzzsupport::Require(IsWordOf(kind.substr(5), value), "a word taken is one of its key's words");
    } else if (kind == "path") {
      namesAFile = true;
    } else if (kind.rfind("enum-or-path:", 0) == 0) {
      namesAFile = namesAFile || !IsWordOf(kind.substr(13), value);
    }
  }
  if (namesAFile) return 0;
  try {
    board::VirtualBoard b(settings);
  } catch (const std::exception&) {
  }
  return 0;
}
