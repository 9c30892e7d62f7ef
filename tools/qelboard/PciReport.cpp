#include "tools/qelboard/BootActions.h"

namespace qelboard {

void AddPciReport(board::VirtualBoard&, nlohmann::json&) {}

}  // namespace qelboard
