#include "board/Assembly.h"
#include "board/VirtualBoard.h"

namespace board {

void AssembleVariables(VirtualBoard&) {}

}  // namespace board
