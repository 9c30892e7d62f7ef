#pragma once
// The last decoded memory target that 32-bit cycles may reach without the buses: a range of bus
// addresses whose cycles all end in one chip's storage, and everything that decision rests on.
//
// The board builds it after a cycle took the slow way (host bus, PCI route, function, chip) and
// each party fills in what it decided from: the host bus its claim-free span, the root complex
// its route and configuration generation, the function its window, the chip its storage and the
// version of the state that decides what a write leaves there. A cycle takes the window only
// while every one of those still holds, so it does exactly what the slow way would do; anything
// else (a configuration write, a reset, a controller or system-control write, a host range
// attached) sends the next cycle the slow way again. Only aligned 32-bit cycles take it.
#include <algorithm>
#include <cstdint>

namespace board {

class ChipMemory;

struct DirectMemoryWindow {
  // Bus addresses [first, first + extent]; empty (valid false) it is [1, 1], which no aligned
  // cycle falls in.
  uint32_t first = 1;
  uint32_t extent = 0;
  bool valid = false;
  uint64_t pciGeneration = 0;  // the PCI configuration (the host bus drops its window itself)
  // The chip's: a cycle at bus address a reaches cell ((a - busBase) & cellMask) of `storage`
  // while *stateCounter stays `state`.
  uint32_t busBase = 0;
  uint64_t cellMask = 0;
  ChipMemory* storage = nullptr;
  const uint64_t* stateCounter = nullptr;
  uint64_t state = 0;

  bool covers(uint32_t address) const { return address - first <= extent; }
  // Narrows the window to its part inside [lo, hi]; nothing left, it is empty.
  void narrow(uint64_t lo, uint64_t hi) {
    uint64_t start = std::max<uint64_t>(first, lo);
    uint64_t last = std::min<uint64_t>(uint64_t{first} + extent, hi);
    if (last < start) {
      *this = DirectMemoryWindow{};
      return;
    }
    first = static_cast<uint32_t>(start);
    extent = static_cast<uint32_t>(last - start);
  }
};

}  // namespace board
