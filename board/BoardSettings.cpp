/*
 * Checks settings against the definition table and keeps the accepted ones as text in one map.
 * Both ways in, single pairs and a JSON file, end in set(), which finds the definition by key,
 * validates the value by kind and only then stores it, so the map holds nothing unknown or
 * malformed. Readers fall back from the stored text to the default, and numbers are parsed again
 * on each read. Refusals leave as SettingsError, quoting keys and values through Excerpt.
 */
#include "board/BoardSettings.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <vector>

#include "board/JsonFile.h"

namespace board {
namespace {

// What every number a setting takes must be, for messages that refuse one.
constexpr const char* WholeNumberText = "a whole number from 0 to 18446744073709551615 (2^64-1)";

const SettingDefinition* FindDefinition(const std::string& key) {
  for (const SettingDefinition& entry : AllSettingDefinitions()) {
    if (std::regex_match(key, std::regex(entry.pattern))) return &entry;
  }
  return nullptr;
}

std::vector<std::string> Words(const std::string& list) {
  std::vector<std::string> words;
  size_t start = 0;
  while (true) {
    size_t bar = list.find('|', start);
    // For the last word bar is npos, and substr cuts the oversized length at the end of the text;
    // an empty list therefore yields one empty word.
    words.push_back(list.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return words;
}

bool IsWord(const std::string& list, const std::string& value) {
  for (const std::string& w : Words(list)) {
    if (w == value) return true;
  }
  return false;
}

// Returns quietly when the value fits its kind and throws otherwise. The key arrives already
// escaped, since it goes straight into messages.
void Validate(const std::string& key, const std::string& value, const SettingDefinition& entry) {
  std::string kind = entry.kind;
  if (kind.rfind("enum:", 0) == 0) {
    if (!IsWord(kind.substr(5), value)) {
      throw SettingsError("setting " + key + ": '" + Excerpt(value) + "' is not one of " + kind.substr(5));
    }
  } else if (kind == "bool") {
    if (value != "0" && value != "1") throw SettingsError("setting " + key + ": expected 0 or 1");
  } else if (kind == "uint") {
    // Parsed only for its exception: the number is dropped and the text is what gets stored, so
    // 0x10 stays 0x10.
    BoardSettings::parseUint(value);
  } else if (kind == "path") {
    if (value.empty()) throw SettingsError("setting " + key + ": expected a file path");
  } else if (kind.rfind("enum-or-path:", 0) == 0) {
    if (value.empty()) throw SettingsError("setting " + key + ": expected a value");
  }
}

}  // namespace

std::string Excerpt(const std::string& text, size_t limit) {
  std::string out;
  // The limit counts input bytes, not output: 64 control bytes such as 0x01 grow to 256
  // characters.
  size_t shown = text.size() < limit ? text.size() : limit;
  for (size_t i = 0; i < shown; i++) {
    // Unsigned, so that bytes from 0x80 up compare as large values and print as two hex digits.
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes in all)";
  return out;
}

// The digits are read one by one: the C library's conversions skip leading spaces and take a
// sign, and would turn 0x-1 into 2^64-1.
uint64_t BoardSettings::parseUint(const std::string& text) {
  if (text.empty()) throw SettingsError(std::string("expected ") + WholeNumberText + ", got nothing");
  // A bare 0x is too short to count as hex, so its x is then refused as a decimal digit.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const uint64_t base = hex ? 16 : 10;
  uint64_t value = 0;
  for (size_t i = hex ? 2 : 0; i < text.size(); i++) {
    char c = text[i];
    uint64_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<uint64_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<uint64_t>(c - 'A' + 10);
    } else {
      throw SettingsError("'" + Excerpt(text) + "' is not " + WholeNumberText +
                          ": decimal digits, or 0x and hex digits, with no sign or space");
    }
    // Tests before multiplying, as the product would wrap. With 1844674407370955161 read so far, a
    // next digit 5 passes and gives exactly 2^64-1, while 6 lowers the quotient to
    // 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / base) {
      throw SettingsError("'" + Excerpt(text) + "' is more than 2^64-1 (18446744073709551615)");
    }
    value = value * base + digit;
  }
  return value;
}

std::optional<uint64_t> ParseUintAtMost(const std::string& text, uint64_t max) {
  try {
    uint64_t value = BoardSettings::parseUint(text);
    if (value <= max) return value;
  } catch (const SettingsError&) {
  }
  return std::nullopt;
}

void BoardSettings::set(const std::string& key, const std::string& value) {
  const SettingDefinition* entry = FindDefinition(key);
  if (!entry) throw SettingsError("unknown setting '" + Excerpt(key) + "'");
  try {
    Validate(Excerpt(key), value, *entry);
  } catch (const SettingsError& e) {
    std::string message = e.what();
    // Messages from parseUint do not name the key, so it is added here; the others from Validate
    // already begin with it.
    if (message.rfind("setting ", 0) != 0) message = "setting " + Excerpt(key) + ": " + message;
    throw SettingsError(message);
  }
  values_[key] = value;
}

// A config file is a few hundred bytes; anything past this is not one.
constexpr size_t MaxConfigFileBytes = 1u << 20;

// Entries go through set() one at a time, so those before a refused entry remain set.
void BoardSettings::setFromJsonFile(const std::string& path) {
  nlohmann::json json;
  try {
    json = ReadJsonFile(path, MaxConfigFileBytes, "config file");
  } catch (const JsonFileError& e) {
    throw SettingsError(e.what());
  }
  if (!json.is_object()) throw SettingsError("config file " + path + ": expected an object");
  for (auto& [key, value] : json.items()) {
    const SettingDefinition* entry = FindDefinition(key);
    if (!entry) throw SettingsError("unknown setting '" + Excerpt(key) + "'");
    if (value.is_string()) {
      set(key, value.get<std::string>());
    } else if (value.is_number_unsigned()) {
      // Every unsigned number counts as an integer too, and above 2^63 it reads negative as one.
      set(key, std::to_string(value.get<uint64_t>()));
    } else if (value.is_number()) {
      // A JSON reader keeps a negative number, a fraction, an exponent or a number past 2^64-1
      // as a signed or floating value: none is what a setting holds.
      throw SettingsError("setting " + Excerpt(key) + ": " + Excerpt(value.dump()) + " is not " + WholeNumberText +
                          " written in digits (no sign, fraction or exponent; hex goes in a string, \"0x1F\")");
    } else if (value.is_boolean()) {
      // true is no number: only a switch takes it.
      if (std::string(entry->kind) != "bool") {
        throw SettingsError("setting " + Excerpt(key) + ": true and false are only for switches");
      }
      set(key, value.get<bool>() ? "1" : "0");
    } else {
      throw SettingsError("setting " + Excerpt(key) + ": expected a string or " + WholeNumberText + ", got " +
                          (value.is_null() ? "null" : value.is_array() ? "a list" : "an object"));
    }
  }
}

std::string BoardSettings::get(const std::string& key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  if (const SettingDefinition* entry = FindDefinition(key); entry && entry->defaultValue) return entry->defaultValue;
  return "";
}

// Throws SettingsError when the key has neither a value nor a default, since parseUint refuses the
// empty text.
uint64_t BoardSettings::getUint(const std::string& key) const { return parseUint(get(key)); }

std::vector<std::pair<std::string, std::string>> BoardSettings::namedFiles() const {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [key, value] : values_) {
    const SettingDefinition* entry = FindDefinition(key);
    std::string kind = entry ? entry->kind : "";
    // 13 is the length of "enum-or-path:". A value that is one of the listed words names no file
    // and is left out. Defaults are not looked at, only explicit settings.
    if (kind == "path" || (kind.rfind("enum-or-path:", 0) == 0 && !IsWord(kind.substr(13), value))) {
      files.emplace_back(key, value);
    }
  }
  return files;
}

std::vector<std::pair<std::string, std::string>> BoardSettings::withPrefix(
    const std::string& prefix) const {
  std::vector<std::pair<std::string, std::string>> list;
  for (const auto& [k, v] : values_) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (k.rfind(prefix, 0) == 0) list.emplace_back(k, v);
  }
  return list;
}

}  // namespace board
