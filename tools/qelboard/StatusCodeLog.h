#pragma once
// The status codes the tool delivered after the boot and what each left on the checkpoint byte
// and port 0x80, kept with the board so that the report can list them.
#include <cstdint>
#include <optional>
#include <vector>

#include "board/VirtualBoard.h"

namespace qelboard {

struct StatusCodeDelivery {
  uint32_t type;
  uint32_t value;
  std::optional<uint8_t> checkpoint;  // nothing written while the code was delivered
};

class StatusCodeLog : public board::BoardComponent {
 public:
  std::vector<StatusCodeDelivery> deliveries;
};

}  // namespace qelboard
