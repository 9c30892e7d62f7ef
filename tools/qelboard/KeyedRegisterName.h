#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qelboard {

// "MC 0xNN" or "SC 0xNN" for a chip address inside the memory-controller or system-control
// register block, the names the report and the explainer share; nothing elsewhere, where each
// names the address its own way.
std::optional<std::string> KeyedRegisterName(uint32_t chipAddress);

}  // namespace qelboard
