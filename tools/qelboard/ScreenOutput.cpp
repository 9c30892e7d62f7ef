#include "board/chip/GraphicsChip.h"
#include "board/display/Scanout.h"
#include "board/image/PngImage.h"
#include "tools/qelboard/BootActions.h"

namespace qelboard {

// The monitor's picture as the registers decode it; without a signal, the black no-signal frame.
bool WriteScreen(board::VirtualBoard& board, const std::string& path, std::string* error) {
  auto* chip = board.component<board::GraphicsChip>();
  if (!chip) {
    if (error) *error = "this board has no display to show";
    return false;
  }
  chip->settleMemory();
  board::DisplayState state = board::DecodeDisplay(*chip);
  return board::WritePng(path, board::ScanOut(*chip, state), error);
}

}  // namespace qelboard
