#include "tools/qelboard/BootActions.h"

namespace qelboard {

bool RunModeAction(board::VirtualBoard&, const Action&, nlohmann::json&) { return false; }

}  // namespace qelboard
