#pragma once
// The linker map that lld-link (or MSVC's link) writes beside an image: every public and static
// symbol with its address at the preferred load address. The image boot names the nearest symbol
// in a fault message and finds the few functions it marks phases or reads flash by.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace board {

class LinkMap {
 public:
  // Nothing when the file cannot be read or holds no symbol.
  static std::optional<LinkMap> Read(const std::string& path);
  // Parses map text; `imageBase` is where the image runs (symbols move with it).
  static std::optional<LinkMap> Parse(const std::string& text);

  void relocate(uint32_t imageBase) { loadedBase_ = imageBase; }
  // The address of a function or object by its plain name (C++ names without their decoration,
  // C names without the leading underscore).
  std::optional<uint32_t> find(const std::string& name) const;
  // "Name+0xOFFSET" for the symbol at or below `address`, or nothing below the first one.
  std::optional<std::string> nearest(uint32_t address) const;
  static std::string PlainName(const std::string& decorated);

 private:
  uint32_t preferredBase_ = 0;
  uint32_t loadedBase_ = 0;
  std::map<uint32_t, std::string> byAddress_;  // link-time address -> plain name
  std::map<std::string, uint32_t> byName_;
};

}  // namespace board
