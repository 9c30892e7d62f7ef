#pragma once
// The console actions the tool ran after the boot and how many characters each drew, kept with
// the board so that the report can list them.
#include <cstdint>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/TextConsolePpi.h"
#include "board/VirtualBoard.h"

namespace qelboard {

struct ConsoleActionRecord {
  std::string action;
  std::string argument;
  bool installed;  // the console was found when the action ran
  uint32_t drawn;  // characters drawn
};

class ConsoleLog : public board::BoardComponent {
 public:
  std::vector<ConsoleActionRecord> records;
};

// The console as any module finds it: LocatePpi through the board's PEI services table. Null when
// it is not installed.
const TextConsolePpi* LocateTextConsole(board::VirtualBoard& board);

}  // namespace qelboard
