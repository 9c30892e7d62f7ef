#include "board/Assembly.h"
#include "board/VirtualBoard.h"

namespace board {

void AssembleGraphics(VirtualBoard&) {}

}  // namespace board
