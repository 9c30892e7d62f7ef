#include "tools/qelboard/BootActions.h"

namespace qelboard {

void AddConsoleReport(board::VirtualBoard&, nlohmann::json&) {}

}  // namespace qelboard
