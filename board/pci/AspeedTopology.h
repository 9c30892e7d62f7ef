#pragma once
// The PCI path to the graphics device, as the board has it: the chipset's root port 00:1C.5, the
// ASPEED bridge behind it, the graphics function behind that, and the two platform functions
// whose extended registers the path's set-up touches (1F:1D.1 and the host bridge 00:00.0).
// The locations are where the path puts each function; whether a configuration cycle reaches it
// there depends on the bus numbers the bridges hold now.
#include <cstdint>
#include <string>
#include <vector>

#include "board/VirtualBoard.h"
#include "board/pci/AspeedFunctions.h"
#include "board/pci/PciBridge.h"

namespace board {

struct PciLocation {
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  std::string text() const;  // "BB:DD.F"
};

class AspeedTopology : public BoardComponent {
 public:
  struct Member {
    const char* name;
    PciLocation at;
    PciFunction* function;
  };

  AspeedTopology(VirtualBoard& board, uint8_t graphicsRevision);

  PciBridge* rootPort = nullptr;
  AspeedBridge* bridge = nullptr;
  GraphicsFunction* graphics = nullptr;
  PciFunction* platform = nullptr;    // 1F:1D.1, registers 0x108 and 0x10C
  PciFunction* hostBridge = nullptr;  // 00:00.0, register 0x108
  // The function that is not the board's, when pci.root_port or pci.graphics put one on the path
  // (the one at 00:1C.5 when both do).
  PciFunction* stranger = nullptr;

  // Root port, bridge, graphics function, platform function, host bridge, in that order.
  std::vector<Member> members() const;
  // Whether a configuration cycle to the member's location reaches it now.
  bool reachable(const Member& member) const;
  // Where a configuration cycle reaches the function now, if anywhere (first bus that does).
  const PciLocation* answersAt(const PciFunction* function, PciLocation& found) const;
  // Whether a memory cycle from the processor to `address` ends in the graphics function's
  // frame-buffer aperture now. Asks the board's buses, not the registers, so every decoder on
  // the way has its say.
  bool frameBufferReaches(uint32_t address) const;

  // Hardware events after the boot.
  // A reset from above: both bridges and the graphics function return to power-on state (bus
  // numbers, windows, bridge control, command, BARs, locks).
  void busReset();
  // Another module numbers the path its own way: root port secondary 0x05 subordinate 0x06,
  // bridge primary 0x05 secondary 0x06 subordinate 0x06, written through configuration cycles.
  void renumber();

 private:
  VirtualBoard& board_;
};

}  // namespace board
