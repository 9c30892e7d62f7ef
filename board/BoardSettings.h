#pragma once
// Board settings: KEY=VALUE pairs from the command line or a JSON file. Every key a model reads is
// declared once in the key table (BoardSettingKeys.cpp) with its kind, default and meaning; an
// unknown key or a malformed value is refused when it is set.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// kind: "enum:a|b|c", "bool" (0|1), "uint" (decimal or 0x hex, 64 bits), "path",
// "enum-or-path:a|b" (one of the words, or a file path).
struct SettingDefinition {
  const char* pattern;  // ECMAScript regular expression matched against the whole key
  const char* kind;
  const char* defaultValue;  // nullptr: no default (the model decides)
  const char* description;
};

// Text taken from the user, made fit to quote in a message: bytes outside printable ASCII, the
// backslash and the quote are escaped (\n, \xNN, \\, \'), and anything beyond `limit` bytes is cut
// off with a note of the whole length, so that a 50 MB value or one full of control bytes yields
// a one-line message.
std::string Excerpt(const std::string& text, size_t limit = 64);

const std::vector<SettingDefinition>& AllSettingDefinitions();
// The families, each declared beside the models that read them.
const std::vector<SettingDefinition>& FoundationSettingDefinitions();
const std::vector<SettingDefinition>& PciSettingDefinitions();
const std::vector<SettingDefinition>& GraphicsSettingDefinitions();
const std::vector<SettingDefinition>& FlashSettingDefinitions();
const std::vector<SettingDefinition>& VariableSettingDefinitions();

class BoardSettings {
 public:
  void set(const std::string& key, const std::string& value);
  // One JSON object and nothing after it; strings and numbers for any key, true and false only
  // for the keys that are switches.
  void setFromJsonFile(const std::string& path);
  bool has(const std::string& key) const { return values_.count(key) != 0; }
  std::string get(const std::string& key) const;  // explicit value, else default, else ""
  uint64_t getUint(const std::string& key) const;
  bool getBool(const std::string& key) const { return getUint(key) != 0; }
  const std::map<std::string, std::string>& explicitValues() const { return values_; }
  // The settings that name a file (a flash image, an eye, a volume) with the file, for a caller
  // that must not write over what the board reads.
  std::vector<std::pair<std::string, std::string>> namedFiles() const;
  // Keys set that match a prefix, in key order (for families such as pcd.N or var.NAME.OFFSET).
  std::vector<std::pair<std::string, std::string>> withPrefix(const std::string& prefix) const;

  // Decimal digits, or 0x and hexadecimal digits, and nothing else: no sign, no spaces, at most
  // 2^64-1. Throws SettingsError.
  static uint64_t parseUint(const std::string& text);

 private:
  std::map<std::string, std::string> values_;
};

// A number as BoardSettings::parseUint reads it, when it is one and at most `max`; nothing
// otherwise, for callers that word their own refusal.
std::optional<uint64_t> ParseUintAtMost(const std::string& text, uint64_t max);

}  // namespace board
