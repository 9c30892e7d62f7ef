/*
 * Puts into the JSON report what the module said during the run, together with the state of its
 * setup variables. The kept status-code reports are walked by index, and that same index is the
 * key into StatusCodeLog, which RunBoot fills while it runs the actions. Codes reported by the
 * boot itself have no entry there, so their action is null.
 */
#include "board/pei/SetupVariables.h"
#include "tools/qelboard/BootActions.h"
#include "tools/qelboard/StatusCodeLog.h"

namespace qelboard {
namespace {

nlohmann::json GuidOrNull(const std::optional<EFI_GUID>& guid) {
  return guid ? nlohmann::json(board::GuidToString(*guid)) : nlohmann::json(nullptr);
}

}  // namespace

void AddBootScreenReport(board::VirtualBoard& b, nlohmann::json& report) {
  const auto* log = b.component<StatusCodeLog>();
  nlohmann::json codes = nlohmann::json::array();
  nlohmann::json lines = nlohmann::json::array();
  const auto& reports = b.pei().statusCodeReports().reports();
  for (size_t i = 0; i < reports.size(); i++) {
    const board::StatusCodeReport& r = reports[i];
    nlohmann::json action = nullptr;
    // Without a StatusCodeLog on the board each code still gets its action field, as null.
    if (log) {
      auto at = log->actionOfReport.find(i);
      if (at != log->actionOfReport.end()) action = at->second;
    }
    codes.push_back({{"type", r.type},
                     {"value", r.value},
                     {"instance", r.instance},
                     {"caller", GuidOrNull(r.caller)},
                     {"data_type", GuidOrNull(r.dataType)},
                     {"text", r.text ? nlohmann::json(*r.text) : nlohmann::json(nullptr)},
                     {"checkpoint", r.checkpoint ? nlohmann::json(*r.checkpoint) : nlohmann::json(nullptr)},
                     {"action", action}});
    // The text is read without a test of its own, which relies on IsLogLine being true only for
    // reports that carry one.
    if (board::IsLogLine(r)) lines.push_back(*r.text);
  }
  report["status_codes"] = codes;
  report["status_codes_total"] = b.pei().statusCodeReports().total();
  report["log"] = lines;
  report["checkpoint_bytes"] = b.checkpointRegister().bytes();
  report["status_code_listeners"] = b.statusCodes().callbacks();
  nlohmann::json variables = nlohmann::json::object();
  // The walk goes over the defaults, not the store: a variable that was not stored is still
  // listed, with size null.
  for (const board::SetupVariableDefault& v : board::SetupVariableDefaults()) {
    const std::vector<uint8_t>* data = b.variables().find(v.wideName, *v.guid);
    variables[v.name] = data ? nlohmann::json{{"stored", true}, {"size", data->size()}}
                             : nlohmann::json{{"stored", false}, {"size", nullptr}};
  }
  report["setup_variables"] = variables;
}

}  // namespace qelboard
