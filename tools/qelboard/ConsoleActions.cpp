#include "tools/qelboard/BootActions.h"

namespace qelboard {

bool RunConsoleAction(board::VirtualBoard&, const Action&, nlohmann::json&) { return false; }

}  // namespace qelboard
