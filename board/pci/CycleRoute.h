#pragma once
// Routes of memory and I/O cycles through the PCI tree, decided from configuration registers
// alone and kept until one of those registers changes.
//
// Each function says how its registers decide a cycle at an address (Decode), and narrows a
// DecodeSpan to the addresses around it that its registers decide the same way. Walking the
// tree once gives the functions the cycle is offered to, in order, and how it ends; that route
// holds for every address of the span until the tree's configuration generation moves on, which
// every configuration write, reset and change of that tree does at once.
#include <cstdint>
#include <vector>

#include "board/core/DecodeSpan.h"

namespace board {

class PciFunction;

enum class Decode : uint8_t {
  Ignore,   // the function does not take the cycle
  Offer,    // ask the function: what it does depends on more than its registers
  Claim,    // the function takes the cycle
  Forward,  // a bridge passes the cycle to its secondary bus
  EndHere,  // a bridge takes the cycle and ends it: its secondary bus is held in reset
};

// One PCI tree's count of the changes that can change a route there: a configuration write or a
// reset of any of its functions, or a function or bus added to it. Each tree has its own, so
// that the routes of one board hold whatever other boards in the same process do.
class PciConfigurationGeneration {
 public:
  uint64_t value() const { return value_; }
  void moveOn() { value_++; }

 private:
  uint64_t value_ = 1;
};

struct CycleRoute {
  uint64_t generation = 0;  // 0: not decided
  uint64_t first = 1, last = 0;
  std::vector<PciFunction*> offers;  // asked in turn; the first that takes the cycle ends it
  bool endsAtBridge = false;         // nobody took it: a bridge ends it (reads all ones)

  // `now`: the tree's generation.
  bool holds(uint64_t address, uint64_t now) const {
    return generation == now && address >= first && address <= last;
  }

  // A cycle taken along the route: offered to its functions in turn, and ended by the bridge
  // that forwarded it (all ones) when none takes it; false when nobody on the route does.
  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) const;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) const;
  bool ioRead(uint16_t port, unsigned width, uint32_t& value) const;
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) const;
};

}  // namespace board
