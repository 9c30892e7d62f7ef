#include "board/BoardSettings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

namespace board {
namespace {

const SettingSpec* FindSpec(const std::string& key) {
  for (const SettingSpec& entry : AllSettingSpecs()) {
    if (std::regex_match(key, std::regex(entry.pattern))) return &entry;
  }
  return nullptr;
}

std::vector<std::string> Words(const std::string& list) {
  std::vector<std::string> words;
  size_t start = 0;
  while (true) {
    size_t bar = list.find('|', start);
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

void Validate(const std::string& key, const std::string& value, const SettingSpec& entry) {
  std::string kind = entry.kind;
  if (kind.rfind("enum:", 0) == 0) {
    if (!IsWord(kind.substr(5), value)) {
      throw SettingsError("setting " + key + ": '" + value + "' is not one of " + kind.substr(5));
    }
  } else if (kind == "bool") {
    if (value != "0" && value != "1") throw SettingsError("setting " + key + ": expected 0 or 1");
  } else if (kind == "uint") {
    BoardSettings::parseUint(value);
  } else if (kind == "path") {
    if (value.empty()) throw SettingsError("setting " + key + ": expected a file path");
  } else if (kind.rfind("enum-or-path:", 0) == 0) {
    if (value.empty()) throw SettingsError("setting " + key + ": expected a value");
  }
}

}  // namespace

uint64_t BoardSettings::parseUint(const std::string& text) {
  if (text.empty()) throw SettingsError("expected a number, got nothing");
  size_t used = 0;
  uint64_t value = 0;
  try {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    value = std::stoull(hex ? text.substr(2) : text, &used, hex ? 16 : 10);
    if (hex) used += 2;
  } catch (const std::exception&) {
    throw SettingsError("'" + text + "' is not a number");
  }
  if (used != text.size() || text[0] == '-' || text[0] == '+') {
    throw SettingsError("'" + text + "' is not a number");
  }
  return value;
}

void BoardSettings::set(const std::string& key, const std::string& value) {
  const SettingSpec* entry = FindSpec(key);
  if (!entry) throw SettingsError("unknown setting '" + key + "'");
  try {
    Validate(key, value, *entry);
  } catch (const SettingsError& e) {
    std::string message = e.what();
    if (message.rfind("setting ", 0) != 0) message = "setting " + key + ": " + message;
    throw SettingsError(message);
  }
  values_[key] = value;
}

void BoardSettings::setFromJsonFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw SettingsError("cannot read config file " + path);
  nlohmann::json json;
  try {
    in >> json;
  } catch (const std::exception& e) {
    throw SettingsError("config file " + path + ": " + e.what());
  }
  if (!json.is_object()) throw SettingsError("config file " + path + ": expected an object");
  for (auto& [key, value] : json.items()) {
    if (value.is_string()) {
      set(key, value.get<std::string>());
    } else if (value.is_number_unsigned()) {
      // Every unsigned number counts as an integer too, and above 2^63 it reads negative as one.
      set(key, std::to_string(value.get<uint64_t>()));
    } else if (value.is_number_integer()) {
      throw SettingsError("setting " + key + ": negative value");
    } else if (value.is_boolean()) {
      set(key, value.get<bool>() ? "1" : "0");
    } else {
      throw SettingsError("setting " + key + ": expected a string or a number");
    }
  }
}

std::string BoardSettings::get(const std::string& key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  if (const SettingSpec* entry = FindSpec(key); entry && entry->defaultValue) return entry->defaultValue;
  return "";
}

uint64_t BoardSettings::getUint(const std::string& key) const { return parseUint(get(key)); }

std::vector<std::pair<std::string, std::string>> BoardSettings::withPrefix(
    const std::string& prefix) const {
  std::vector<std::pair<std::string, std::string>> list;
  for (const auto& [k, v] : values_) {
    if (k.rfind(prefix, 0) == 0) list.emplace_back(k, v);
  }
  return list;
}

}  // namespace board
