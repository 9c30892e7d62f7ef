// The platform's setup variables as its setup utility would have left them, shaped by the var.*
// settings.
#include <string>
#include <utility>
#include <vector>

#include "board/Assembly.h"
#include "board/VirtualBoard.h"
#include "board/pei/SetupVariables.h"

namespace board {
namespace {

// A stored size beyond this is no setup variable any flash part would hold.
constexpr uint64_t MaxVariableSize = 65536;

std::vector<uint8_t> BuildVariable(const BoardSettings& settings,
                                   const SetupVariableDefault& variable) {
  std::string prefix = std::string("var.") + variable.name + ".";
  uint64_t size = settings.getUint(prefix + "size");
  if (size > MaxVariableSize) {
    throw SettingsError("setting " + prefix + "size: " + std::to_string(size) +
                        " is larger than " + std::to_string(MaxVariableSize) + " bytes");
  }
  // A changed size keeps the default bytes that still fit, as a setup utility resizing its
  // structure would.
  std::vector<uint8_t> data(variable.size, 0);
  for (const auto& [offset, value] : variable.bytes) data[offset] = value;
  data.resize(static_cast<size_t>(size), 0);

  for (const auto& [key, value] : settings.withPrefix(prefix)) {
    std::string field = key.substr(prefix.size());
    if (field == "size") continue;
    uint64_t offset = BoardSettings::parseUint(field);
    uint64_t byte = settings.getUint(key);
    if (offset >= size) {
      throw SettingsError("setting " + Excerpt(key) + ": offset " + Excerpt(field) + " lies beyond the " +
                          std::to_string(size) + " bytes " + variable.name + " stores");
    }
    if (byte > 0xFF) throw SettingsError("setting " + Excerpt(key) + ": expected a byte value 0-255");
    data[static_cast<size_t>(offset)] = static_cast<uint8_t>(byte);
  }
  return data;
}

}  // namespace

const std::vector<SetupVariableDefault>& SetupVariableDefaults() {
  // Ink 0x0F on background 0, initialising line on, both markers on, logo on.
  static const std::vector<SetupVariableDefault> variables = {
      {"Setup", u"Setup", &SetupVariableGuid, 3803,
       {{8, 0x0F}, {9, 0x00}, {11, 1}, {320, 1}, {3801, 1}}},
      {"QuorvinSetup", u"QuorvinSetup", &QuorvinSetupVariableGuid, 82, {{81, 1}}},
      {"IntelSetup", u"IntelSetup", &SetupVariableGuid, 556, {{215, 1}}},
  };
  return variables;
}

void AssembleVariables(VirtualBoard& board) {
  const BoardSettings& settings = board.settings();
  for (const SetupVariableDefault& variable : SetupVariableDefaults()) {
    // Built even when absent, so that a malformed setting is refused either way.
    std::vector<uint8_t> data = BuildVariable(settings, variable);
    if (settings.get(std::string("var.") + variable.name) == "absent") continue;
    board.variables().put(variable.wideName, *variable.guid, std::move(data));
  }
}

}  // namespace board
