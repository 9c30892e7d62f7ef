#pragma once
// Which action after the boot reported which status code: the indices, in the foundation's record
// of reports, of the codes each action caused, kept with the board so that the report can tie
// them to their action.
#include <cstddef>
#include <map>

#include "board/VirtualBoard.h"

namespace qelboard {

class StatusCodeLog : public board::BoardComponent {
 public:
  std::map<size_t, size_t> actionOfReport;  // report index -> action index
};

}  // namespace qelboard
