#include "board/Assembly.h"
#include "board/VirtualBoard.h"

namespace board {

void AssemblePciTopology(VirtualBoard&) {}

}  // namespace board
