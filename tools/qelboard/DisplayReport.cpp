#include "tools/qelboard/BootActions.h"

namespace qelboard {

void AddDisplayReport(board::VirtualBoard&, nlohmann::json&) {}

}  // namespace qelboard
