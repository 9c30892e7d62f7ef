#include "tools/qelboard/BootActions.h"
#include "tools/qelboard/ConsoleLog.h"

namespace qelboard {

// `installed` is asked of the PEI foundation at the end, as a module running then would find it;
// `actions` lists the console actions in the order they ran.
void AddConsoleReport(board::VirtualBoard& board, nlohmann::json& report) {
  nlohmann::json actions = nlohmann::json::array();
  if (auto* log = board.component<ConsoleLog>()) {
    for (const ConsoleActionRecord& r : log->records) {
      actions.push_back({{"action", r.action},
                         {"argument", r.argument},
                         {"installed", r.installed},
                         {"drawn", r.drawn}});
    }
  }
  report["console"] = {{"installed", LocateTextConsole(board) != nullptr}, {"actions", actions}};
}

}  // namespace qelboard
