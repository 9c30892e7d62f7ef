#include "tools/qelboard/BootActions.h"

namespace qelboard {

bool RunStatusCodeAction(board::VirtualBoard&, const Action&, nlohmann::json&) { return false; }

}  // namespace qelboard
