#pragma once
// The earlier platform module that created the pointer table a board starts with (pointer_table
// present). Like any owner of a table in temporary memory, it moves the table with the HOB list:
// once permanent memory is installed it finds its table again in the moved list, gives every
// filled slot its relocation address, and points MM7 of every processor at the new copy. Its
// notification is registered when the board is built, before the module runs, so it fires first.
#include "board/VirtualBoard.h"

namespace board {

class PointerTableOwner : public BoardComponent {
 public:
  explicit PointerTableOwner(VirtualBoard& board);
  // What the owner's notification does, also for tests that want it on its own.
  void relocate();
  unsigned relocations() const { return relocations_; }

 private:
  VirtualBoard& board_;
  unsigned relocations_ = 0;
};

}  // namespace board
