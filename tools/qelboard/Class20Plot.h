#pragma once
// The revision-0x20 class's calibration plot (qelboard boot --dram-plot on a chip of that class).
#include <string>

#include "board/VirtualBoard.h"

namespace qelboard {

bool WriteClass20Plot(board::VirtualBoard& board, const std::string& path, std::string* error);

}  // namespace qelboard
