#include "board/emulator/LinkMap.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace board {

std::optional<LinkMap> LinkMap::Read(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

// ?Name@@YA... is a C++ function or object, ?Name@Scope@@ one inside a scope; _Name a C symbol.
std::string LinkMap::PlainName(const std::string& decorated) {
  if (!decorated.empty() && decorated[0] == '?') {
    size_t at = decorated.find('@', 1);
    return decorated.substr(1, at == std::string::npos ? std::string::npos : at - 1);
  }
  if (!decorated.empty() && decorated[0] == '_') return decorated.substr(1);
  return decorated;
}

// Symbol lines read "SSSS:OOOOOOOO  name  ADDRESS  object"; the header names the preferred base.
std::optional<LinkMap> LinkMap::Parse(const std::string& text) {
  LinkMap map;
  std::istringstream lines(text);
  std::string line;
  bool baseSeen = false;
  while (std::getline(lines, line)) {
    const std::string baseLabel = "Preferred load address is ";
    if (size_t at = line.find(baseLabel); at != std::string::npos) {
      map.preferredBase_ = static_cast<uint32_t>(std::stoull(line.substr(at + baseLabel.size()), nullptr, 16));
      baseSeen = true;
      continue;
    }
    std::istringstream fields(line);
    std::string place, name, address;
    if (!(fields >> place >> name >> address)) continue;
    if (place.size() != 13 || place[4] != ':' || address.size() < 8) continue;
    if (address.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) continue;
    uint64_t value = std::stoull(address, nullptr, 16);
    if (value > 0xFFFFFFFFu || value == 0) continue;
    std::string plain = PlainName(name);
    map.byAddress_.emplace(static_cast<uint32_t>(value), plain);
    map.byName_.emplace(plain, static_cast<uint32_t>(value));
  }
  if (!baseSeen || map.byAddress_.empty()) return std::nullopt;
  map.loadedBase_ = map.preferredBase_;
  return map;
}

std::optional<uint32_t> LinkMap::find(const std::string& name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return std::nullopt;
  return it->second - preferredBase_ + loadedBase_;
}

std::optional<std::string> LinkMap::nearest(uint32_t address) const {
  uint32_t linked = address - loadedBase_ + preferredBase_;
  auto it = byAddress_.upper_bound(linked);
  if (it == byAddress_.begin()) return std::nullopt;
  --it;
  char offset[16];
  std::snprintf(offset, sizeof offset, "+0x%X", linked - it->first);
  return it->second + offset;
}

}  // namespace board
