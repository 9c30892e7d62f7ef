#include "tools/qelboard/BootActions.h"

namespace qelboard {

bool WriteScreen(board::VirtualBoard&, const std::string&, std::string* error) {
  if (error) *error = "this board has no display to show";
  return false;
}

}  // namespace qelboard
