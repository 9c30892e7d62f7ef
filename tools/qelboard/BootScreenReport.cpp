/*
 * Adds what the boot left of status codes, checkpoint bytes, listener count and setup variables to
 * the caller's report object, under top-level keys of its own.
 */
#include "board/pei/SetupVariables.h"
#include "tools/qelboard/BootActions.h"
#include "tools/qelboard/StatusCodeLog.h"

namespace qelboard {

void AddBootScreenReport(board::VirtualBoard& b, nlohmann::json& report) {
  nlohmann::json codes = nlohmann::json::array();
  // A board without this component still gets the key, with an empty array.
  if (const auto* log = b.component<StatusCodeLog>()) {
    for (const StatusCodeDelivery& d : log->deliveries) {
      codes.push_back({{"type", d.type},
                       {"value", d.value},
                       {"checkpoint", d.checkpoint ? nlohmann::json(*d.checkpoint)
                                                   : nlohmann::json(nullptr)}});
    }
  }
  report["status_codes"] = codes;
  report["checkpoint_bytes"] = b.checkpointRegister().bytes();
  report["status_code_listeners"] = b.statusCodes().callbacks();
  nlohmann::json variables = nlohmann::json::object();
  // The table of defaults decides which variables appear. A null size marks one that was not
  // found, while a found but empty one has size 0.
  for (const board::SetupVariableDefault& v : board::SetupVariableDefaults()) {
    const std::vector<uint8_t>* data = b.variables().find(v.wideName, *v.guid);
    variables[v.name] = data ? nlohmann::json{{"stored", true}, {"size", data->size()}}
                             : nlohmann::json{{"stored", false}, {"size", nullptr}};
  }
  report["setup_variables"] = variables;
}

}  // namespace qelboard
