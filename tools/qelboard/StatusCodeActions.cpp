#include <memory>
#include <optional>
#include <string>

#include "board/BoardSettings.h"
#include "tools/qelboard/BootActions.h"

namespace qelboard {
namespace {

// Parses a second time with the 64-bit limit only to pick the message: 0x100000000 "does not fit
// 32 bits", while "abc" "is not a number". The quote opened in field is closed by either message.
uint32_t ParseField(const std::string& text, const char* what, const std::string& argument) {
  std::optional<uint64_t> value = board::ParseUintAtMost(text, UINT32_MAX);
  if (value) return static_cast<uint32_t>(*value);
  std::string field = "--status: " + std::string(what) + " '" + board::Excerpt(text);
  if (board::ParseUintAtMost(text, UINT64_MAX)) throw ActionError(field + "' does not fit 32 bits");
  throw ActionError(field + "' in '" + board::Excerpt(argument) + "' is not a number");
}

}  // namespace

// --status TYPE:VALUE: another module reports a status code through the router.
bool RunStatusCodeAction(board::VirtualBoard& board, const Action& action, nlohmann::json& entry) {
  if (action.kind != "status") return false;
  size_t colon = action.argument.find(':');
  if (colon == std::string::npos) {
    throw ActionError("--status expects TYPE:VALUE (for example 1:0x03020000), got '" +
                      board::Excerpt(action.argument) + "'");
  }
  uint32_t type = ParseField(action.argument.substr(0, colon), "type", action.argument);
  uint32_t value = ParseField(action.argument.substr(colon + 1), "value", action.argument);

  // Only the hardware tells what the module made of the code: the foundation's record holds the
  // byte the platform's latches took while the code was delivered.
  const auto& reports = board.pei().statusCodeReports().reports();
  size_t before = reports.size();
  board.reportStatusCode(type, value);
  std::optional<uint8_t> checkpoint;
  if (reports.size() > before) checkpoint = reports[before].checkpoint;

  entry["type"] = type;
  entry["value"] = value;
  entry["checkpoint"] = checkpoint ? nlohmann::json(*checkpoint) : nlohmann::json(nullptr);
  return true;
}

}  // namespace qelboard
