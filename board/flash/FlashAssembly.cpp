#include "board/Assembly.h"
#include "board/VirtualBoard.h"

namespace board {

void AssembleFlash(VirtualBoard&) {}

}  // namespace board
