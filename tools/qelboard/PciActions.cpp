#include "tools/qelboard/BootActions.h"

namespace qelboard {

bool RunPciAction(board::VirtualBoard&, const Action&, nlohmann::json&) { return false; }

}  // namespace qelboard
