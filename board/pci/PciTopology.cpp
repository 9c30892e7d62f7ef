/*
 * Builds the PCI path from the root port over the ASPEED bridge to the graphics function, as the
 * settings ask, and tells where those functions answer. The constructor makes every function of
 * the path but attaches only the wanted ones, so the pointers can be used even for a function that
 * is in no tree. The queries go through the root complex and the board's memory, and so see the
 * bus numbers and windows programmed at that moment.
 */
#include "board/pci/AspeedTopology.h"

#include <cstdio>

#include "board/Assembly.h"

namespace board {
namespace {

// Frame-buffer reads are answered by this stand-in while a probe runs; nothing else is touched.
class ApertureProbe : public GraphicsDecodeTarget {
 public:
  // Stays set once a read has arrived, so each question needs a new probe.
  bool hit = false;
  uint32_t frameBufferRead(uint32_t, unsigned) override {
    hit = true;
    return 0;
  }
  void frameBufferWrite(uint32_t, unsigned, uint32_t) override {}
  uint32_t registerRead(uint32_t, unsigned) override { return 0; }
  void registerWrite(uint32_t, unsigned, uint32_t) override {}
  bool vgaPortRead(uint16_t, unsigned, uint32_t&) override { return false; }
  bool vgaPortWrite(uint16_t, unsigned, uint32_t) override { return false; }
  bool legacyMemoryRead(uint32_t, unsigned, uint32_t&) override { return false; }
  bool legacyMemoryWrite(uint32_t, unsigned, uint32_t) override { return false; }
};

// A function that is not the board's, standing where one of the path's functions should be: a
// plain endpoint whose command, cache line, BARs and interrupt line take any write, so that a
// write meant for the path's function shows in its registers.
PciFunction* OwnStranger(PciRootComplex& pci, uint16_t vendorId, uint16_t deviceId, uint32_t classCode) {
  // RegisterOnlyFunction ignores memory and I/O cycles, so whatever is written to the BARs below
  // claims no address.
  PciFunction* f = pci.own<RegisterOnlyFunction>(vendorId, deviceId, classCode, 0x00, 0x00);
  f->setWritable(0x04, 2, 0x0547);
  f->setWritable(0x0C, 1, 0xFF);
  // The six BARs at 0x10 to 0x24. The low four bits stay read-only zero, so a sizing write of
  // 0xFFFFFFFF reads back as 0xFFFFFFF0, a 32-bit memory BAR of 16 bytes.
  for (uint16_t bar = 0x10; bar <= 0x24; bar += 4) f->setWritable(bar, 4, 0xFFFFFFF0);
  f->setWritable(0x3C, 1, 0xFF);
  return f;
}

// For the bridge and the graphics function only device and function are wiring; their bus numbers
// 0x0F and 0x10 are merely where reachable() looks for them.
constexpr PciLocation RootPortAt{0x00, 0x1C, 5};
constexpr PciLocation BridgeAt{0x0F, 0x00, 0};
constexpr PciLocation GraphicsAt{0x10, 0x00, 0};
constexpr PciLocation PlatformAt{0x1F, 0x1D, 1};
constexpr PciLocation HostBridgeAt{0x00, 0x00, 0};

}  // namespace

// Two hex digits for bus and device, so the root port reads "00:1C.5".
std::string PciLocation::text() const {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02X:%02X.%u", bus, device, function);
  return buffer;
}

AspeedTopology::AspeedTopology(VirtualBoard& board, uint8_t graphicsRevision) : board_(board) {
  PciRootComplex& pci = board.pci();
  // Function 5 of a multi-function device: header type bit 7 set.
  rootPort = pci.own<PciBridge>(0x8086, 0xA195, 0x00, 0x81);
  bridge = pci.own<AspeedBridge>();
  graphics = pci.own<GraphicsFunction>(graphicsRevision);
  const BoardSettings& settings = board.settings();
  // Read at full width and checked before the casts below: 0x100 cast to 8 bits would pass as 0.
  uint64_t ioBase = settings.getUint("pci.bridge_io_base");
  uint64_t memoryBase = settings.getUint("pci.bridge_memory_base");
  if (ioBase > 0xFF || memoryBase > 0xFFFF) {
    throw SettingsError("settings pci.bridge_io_base and pci.bridge_memory_base: 8 and 16 bits");
  }
  for (PciBridge* b : {static_cast<PciBridge*>(rootPort), static_cast<PciBridge*>(bridge)}) {
    b->setPowerOnWindowBases(static_cast<uint8_t>(ioBase), static_cast<uint16_t>(memoryBase));
  }
  // Test endpoints carry QEMU's pci-testdev IDs, the VGA device its standard VGA's.
  const std::string& rootKind = settings.get("pci.root_port");
  // With "absent" nothing is attached. In that case and with "endpoint" the bridge may still be
  // attached below the root port, but the root port itself is on no root bus.
  if (rootKind == "bridge") {
    pci.rootBus(RootPortAt.bus).attach(RootPortAt.device, RootPortAt.function, rootPort);
  } else if (rootKind == "endpoint") {
    stranger = OwnStranger(pci, 0x1B36, 0x0005, 0x00FF00);
    pci.rootBus(RootPortAt.bus).attach(RootPortAt.device, RootPortAt.function, stranger);
  }
  // A board without the device keeps the functions unattached: nothing answers behind the port.
  const std::string& presence = settings.get("pci.graphics");
  // "absent" and "testdev" keep the bridge and differ only in what sits behind it; "unplugged"
  // matches no branch here and leaves the slot empty.
  if (presence == "present" || presence == "absent" || presence == "testdev") {
    rootPort->secondary().attach(BridgeAt.device, BridgeAt.function, bridge);
  }
  if (presence == "present") bridge->secondary().attach(GraphicsAt.device, GraphicsAt.function, graphics);
  if (presence == "endpoint" || presence == "vga") {
    PciFunction* f = presence == "vga" ? OwnStranger(pci, 0x1234, 0x1111, 0x030000)
                                       : OwnStranger(pci, 0x1B36, 0x0005, 0x00FF00);
    rootPort->secondary().attach(BridgeAt.device, BridgeAt.function, f);
    // The first stranger is the one remembered: with an endpoint at the root port and "vga" in the
    // slot, it stays the endpoint at 00:1C.5.
    if (!stranger) stranger = f;
  }
  if (presence == "testdev") {
    PciFunction* f = OwnStranger(pci, 0x1B36, 0x0005, 0x00FF00);
    bridge->secondary().attach(GraphicsAt.device, GraphicsAt.function, f);
    if (!stranger) stranger = f;
  }

  // The platform functions: plain 16-bit registers in extended configuration space. Their IDs
  // stand for the chipset's; the host bridge's register holds its own power-on bits.
  platform = pci.own<RegisterOnlyFunction>(0x8086, 0xA1EC, 0x088000, 0x00, 0x00);
  platform->setWritable(0x108, 2, 0xFFFF);
  platform->setWritable(0x10C, 2, 0xFFFF);
  pci.rootBus(PlatformAt.bus).attach(PlatformAt.device, PlatformAt.function, platform);
  hostBridge = pci.own<RegisterOnlyFunction>(0x8086, 0x3EC2, 0x060000, 0x00, 0x00);
  hostBridge->setWritable(0x108, 2, 0xFFFF);
  // setByte ignores the write mask. The register starts as 0x0043, and configuration writes can
  // still change all 16 bits.
  hostBridge->setByte(0x108, 0x43);
  pci.rootBus(HostBridgeAt.bus).attach(HostBridgeAt.device, HostBridgeAt.function, hostBridge);
}

// Lists the board's own functions whether attached or not; a stranger is not among them.
std::vector<AspeedTopology::Member> AspeedTopology::members() const {
  return {{"root_port", RootPortAt, rootPort},
          {"bridge", BridgeAt, bridge},
          {"graphics", GraphicsAt, graphics},
          {"platform", PlatformAt, platform},
          {"host_bridge", HostBridgeAt, hostBridge}};
}

// Compares identity, not just presence: a stranger answering at the member's place, or the member
// answering on another bus, gives false.
bool AspeedTopology::reachable(const Member& member) const {
  return board_.pci().find(member.at.bus, member.at.device, member.at.function) == member.function;
}

// Finds the bus a function answers on now. Device and function numbers are fixed by the wiring, so
// only the bus is searched, lowest first. The result points at the caller's own `found`, which is
// left untouched when the answer is null.
const PciLocation* AspeedTopology::answersAt(const PciFunction* function, PciLocation& found) const {
  for (const Member& m : members()) {
    if (m.function != function) continue;
    // The counter is wider than 8 bits because a uint8_t would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned bus = 0; bus < 256; bus++) {
      if (board_.pci().find(static_cast<uint8_t>(bus), m.at.device, m.at.function) == function) {
        found = PciLocation{static_cast<uint8_t>(bus), m.at.device, m.at.function};
        return &found;
      }
    }
  }
  return nullptr;
}

// Asks the real decoders by sending a 4-byte read through the board's memory with a probe as the
// graphics function's target. The probe lives on this stack frame, so the former target must be
// back in place before the return.
bool AspeedTopology::frameBufferReaches(uint32_t address) const {
  ApertureProbe probe;
  GraphicsDecodeTarget* attached = graphics->decodeTarget();
  graphics->setDecodeTarget(&probe);
  board_.memory().read(address, 4);
  graphics->setDecodeTarget(attached);
  return probe.hit;
}

void AspeedTopology::busReset() { rootPort->reset(); }

// Moves the path to buses 5 and 6. The order matters: a bridge forwards configuration cycles only
// for buses from its secondary to its subordinate number, so the root port must cover bus 5 before
// the bridge can be addressed there. Afterwards an attached graphics function sits at 06:00.0;
// answersAt() finds it, while reachable() still asks at bus 0x10.
void AspeedTopology::renumber() {
  PciRootComplex& pci = board_.pci();
  pci.configWrite(RootPortAt.bus, RootPortAt.device, RootPortAt.function, 0x19, 1, 0x05);
  pci.configWrite(RootPortAt.bus, RootPortAt.device, RootPortAt.function, 0x1A, 1, 0x06);
  pci.configWrite(0x05, BridgeAt.device, BridgeAt.function, 0x18, 1, 0x05);
  pci.configWrite(0x05, BridgeAt.device, BridgeAt.function, 0x19, 1, 0x06);
  pci.configWrite(0x05, BridgeAt.device, BridgeAt.function, 0x1A, 1, 0x06);
}

void AssemblePciTopology(VirtualBoard& board) {
  // Checked before the cast to 8 bits, where 256 would turn into revision 0.
  uint64_t revision = board.settings().getUint("chip.revision");
  if (revision > 0xFF) {
    throw SettingsError("setting chip.revision: " + std::to_string(revision) +
                        " is not a PCI revision (0-255)");
  }
  board.addComponent(std::make_unique<AspeedTopology>(board, static_cast<uint8_t>(revision)));
}

}  // namespace board
