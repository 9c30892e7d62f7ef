#include "tools/qelboard/BootActions.h"

namespace qelboard {

void AddBootScreenReport(board::VirtualBoard&, nlohmann::json&) {}

}  // namespace qelboard
