// The modelled path itself, independent of the module: routing by bus numbers, forwarding by
// windows and command bits, BAR masks, the subsystem locks and resets.
#include <gtest/gtest.h>

#include <functional>

#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/BridgePath.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "pcipath/PciPathSupport.h"

using pcitest::PathBoard;

namespace {

struct RoutingCase {
  const char* name;
  uint8_t rootSecondary, rootSubordinate, bridgeSecondary, bridgeSubordinate;
  const char* bridgeAt;    // where the ASPEED bridge answers, or nullptr
  const char* graphicsAt;  // where the graphics function answers, or nullptr
};

TEST(PciModelRouting, ConfigurationCyclesCrossBridgesOnlyWithinTheirBusRange) {
  const RoutingCase cases[] = {
      {"nothing numbered", 0, 0, 0, 0, nullptr, nullptr},
      {"root port only", 0x0F, 0x10, 0, 0, "0F:00.0", nullptr},
      {"root subordinate stops short", 0x0F, 0x0F, 0x10, 0x10, "0F:00.0", nullptr},
      {"the path", 0x0F, 0x10, 0x10, 0x10, "0F:00.0", "10:00.0"},
      {"bridge beyond the root's range", 0x0F, 0x10, 0x11, 0x11, "0F:00.0", nullptr},
      {"renumbered", 0x05, 0x06, 0x06, 0x06, "05:00.0", "06:00.0"},
  };
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard b;
    auto& t = *b.topology;
    t.rootPort->configWrite(0x19, 1, c.rootSecondary);
    t.rootPort->configWrite(0x1A, 1, c.rootSubordinate);
    t.bridge->configWrite(0x19, 1, c.bridgeSecondary);
    t.bridge->configWrite(0x1A, 1, c.bridgeSubordinate);
    board::PciLocation found{};
    const board::PciLocation* bridgeAt = t.answersAt(t.bridge, found);
    EXPECT_EQ(bridgeAt ? bridgeAt->text() : "none", c.bridgeAt ? c.bridgeAt : "none");
    const board::PciLocation* graphicsAt = t.answersAt(t.graphics, found);
    EXPECT_EQ(graphicsAt ? graphicsAt->text() : "none", c.graphicsAt ? c.graphicsAt : "none");
    // Through the port mechanism too: an unreachable function reads all ones.
    EXPECT_EQ(PciConfigRead16(pcitest::Graphics), c.graphicsAt && std::string(c.graphicsAt) == "10:00.0" ? 0x1A03 : 0xFFFF);
  }
}

struct ForwardingCase {
  const char* name;
  std::function<void(board::AspeedTopology&)> change;
  uint32_t address;
  bool lands;
};

// Memory cycles follow windows and command bits on every hop, never the bus numbers.
TEST(PciModelForwarding, MemoryReachesTheDeviceOnlyThroughOpenWindowsAndEnabledDecoders) {
  auto none = [](board::AspeedTopology&) {};
  const ForwardingCase cases[] = {
      {"programmed path", none, 0x91000000, true},
      {"last byte of register space", none, 0x9201FFFC, true},
      {"below the window", none, 0x90FFFFFC, false},
      {"root port memory decode off", [](auto& t) { t.rootPort->configWrite(0x04, 1, 0x05); }, 0x91000000, false},
      {"bridge memory decode off", [](auto& t) { t.bridge->configWrite(0x04, 1, 0x05); }, 0x91000000, false},
      {"device memory decode off", [](auto& t) { t.graphics->configWrite(0x04, 1, 0x05); }, 0x91000000, false},
      {"root window closed", [](auto& t) { t.rootPort->configWrite(0x20, 4, 0x91009200); }, 0x91000000, false},
      {"bridge window down to one MiB, inside",
       [](auto& t) { t.bridge->configWrite(0x20, 4, 0x91009100); }, 0x910FFFFC, true},
      {"bridge window down to one MiB, outside",
       [](auto& t) { t.bridge->configWrite(0x20, 4, 0x91009100); }, 0x91100000, false},
      {"prefetchable window instead of the memory window",
       [](auto& t) {
         t.rootPort->configWrite(0x20, 4, 0x0000FFF0);
         t.rootPort->configWrite(0x24, 4, 0x92009100);
       },
       0x91000000, true},
      {"renumbered buses", [](auto& t) { t.renumber(); }, 0x91000000, true},
  };
  for (const ForwardingCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard b;
    ProgramVideoBridgePath();
    c.change(*b.topology);
    bool inRegisters = c.address >= 0x92000000;
    uint32_t offset = inRegisters ? c.address - 0x92000000 : c.address - 0x91000000;
    if (c.address < 0x91000000) {
      EXPECT_EQ(b->memoryRead(c.address, 4), 0xFFFFFFFFu);
      continue;
    }
    EXPECT_EQ(inRegisters ? b.landsInRegisters(c.address, offset) : b.landsInVideo(c.address, offset), c.lands);
  }
}

// Legacy VGA ports and memory cross a bridge only with VGA enable (and the matching command bit);
// without 16-bit decode every 10-bit alias crosses too.
TEST(PciModelForwarding, LegacyVgaRangesFollowVgaEnable) {
  const ForwardingCase cases[] = {
      {"programmed path", [](auto&) {}, 0x3C4, true},
      {"root port VGA enable off", [](auto& t) { t.rootPort->configWrite(0x3E, 1, 0x10); }, 0x3C4, false},
      {"bridge VGA enable off", [](auto& t) { t.bridge->configWrite(0x3E, 1, 0x10); }, 0x3C4, false},
      {"bridge I/O decode off", [](auto& t) { t.bridge->configWrite(0x04, 1, 0x06); }, 0x3C4, false},
      {"device I/O decode off", [](auto& t) { t.graphics->configWrite(0x04, 1, 0x06); }, 0x3C4, false},
      {"device memory decode off, memory", [](auto& t) { t.graphics->configWrite(0x04, 1, 0x05); }, 0xA0000, false},
      {"legacy memory", [](auto&) {}, 0xBFFFC, true},
      {"legacy memory, VGA enable off", [](auto& t) { t.rootPort->configWrite(0x3E, 1, 0x00); }, 0xA0000, false},
  };
  for (const ForwardingCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard b;
    ProgramVideoBridgePath();
    c.change(*b.topology);
    if (c.address < 0x10000) {
      b->portWrite(static_cast<uint16_t>(c.address), 1, 0x42);
      EXPECT_EQ(b.chip->portWrites, c.lands ? 1u : 0u);
      EXPECT_EQ(b->portRead(static_cast<uint16_t>(c.address), 1), c.lands ? 0x42u : 0xFFu);
    } else {
      b->memoryWrite(c.address, 1, 0x42);
      EXPECT_EQ(b.chip->legacyWrites, c.lands ? 1u : 0u);
    }
  }
  PathBoard b;
  ProgramVideoBridgePath();
  board::PciBridge& root = *b.topology->rootPort;
  EXPECT_TRUE(root.forwardsIo(0x3DA));
  EXPECT_FALSE(root.forwardsIo(0x7C4));  // 16-bit decode: no alias
  EXPECT_FALSE(root.forwardsIo(0x3BC));
  root.configWrite(0x3E, 1, 0x08);
  EXPECT_TRUE(root.forwardsIo(0x7C4));
  EXPECT_TRUE(root.forwardsIo(0xF3B0));
  EXPECT_TRUE(root.forwardsIo(0xD07F));  // the I/O window
  EXPECT_FALSE(root.forwardsIo(0xE000));
}

// Asked directly rather than through the root complex, a bridge takes a cycle as the route through
// it does: through its windows on to the device, ended with all ones where nobody behind it
// answers or its secondary bus is held in reset, and declined outside its windows.
TEST(PciModelForwarding, ABridgeAskedDirectlyTakesACycleAsTheRouteThroughItDoes) {
  struct DirectCase {
    const char* name;
    std::function<void(board::AspeedTopology&)> change;
    uint32_t address;  // below 0x10000: an I/O port, written and read one byte wide
    bool taken;
    uint32_t readBack;
  };
  const DirectCase cases[] = {
      {"BAR0", [](auto&) {}, 0x91000040, true, 0x11223344},
      {"inside the windows, past the register BAR", [](auto&) {}, 0x92020000, true, 0xFFFFFFFF},
      {"below the windows", [](auto&) {}, 0x90FFFFFC, false, 0},
      {"secondary bus held in reset behind",
       [](auto& t) { t.bridge->configWrite(0x3E, 1, 0x58); }, 0x91000040, true, 0xFFFFFFFF},
      {"memory decode off", [](auto& t) { t.rootPort->configWrite(0x04, 1, 0x05); }, 0x91000040, false, 0},
      {"VGA port", [](auto&) {}, 0x3C4, true, 0x44},
      {"VGA port, VGA enable off behind",
       [](auto& t) { t.bridge->configWrite(0x3E, 1, 0x10); }, 0x3C4, true, 0xFF},
      {"VGA port, VGA enable off", [](auto& t) { t.rootPort->configWrite(0x3E, 1, 0x10); }, 0x3C4, false, 0},
  };
  for (const DirectCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard b;
    ProgramVideoBridgePath();
    c.change(*b.topology);
    board::PciBridge& root = *b.topology->rootPort;
    uint32_t value = 0;
    if (c.address < 0x10000) {
      uint16_t port = static_cast<uint16_t>(c.address);
      EXPECT_EQ(root.ioWrite(port, 1, 0x44), c.taken);
      EXPECT_EQ(root.ioRead(port, 1, value), c.taken);
    } else {
      EXPECT_EQ(root.memoryWrite(c.address, 4, 0x11223344), c.taken);
      EXPECT_EQ(root.memoryRead(c.address, 4, value), c.taken);
    }
    if (c.taken) EXPECT_EQ(value, c.readBack);
  }
}

struct MaskCase {
  const char* name;
  board::PciFunction* (*function)(board::AspeedTopology&);
  uint16_t offset;
  unsigned width;
  uint32_t readBack;  // after writing all ones
};

board::PciFunction* RootPortOf(board::AspeedTopology& t) { return t.rootPort; }
board::PciFunction* BridgeOf(board::AspeedTopology& t) { return t.bridge; }
board::PciFunction* GraphicsOf(board::AspeedTopology& t) { return t.graphics; }

TEST(PciModelRegisters, WritesAreMaskedBySizesAndReadOnlyBits) {
  const MaskCase cases[] = {
      {"BAR0 16 MiB prefetchable", GraphicsOf, 0x10, 4, 0xFF000008},
      {"BAR1 128 KiB", GraphicsOf, 0x14, 4, 0xFFFE0000},
      {"BAR2 128 bytes of I/O", GraphicsOf, 0x18, 4, 0xFFFFFF81},
      {"subsystem IDs while locked", GraphicsOf, 0x2C, 4, 0x00000000},
      {"vendor and device ID", GraphicsOf, 0x00, 4, 0x20001A03},
      {"I/O base and limit, 16-bit decode", RootPortOf, 0x1C, 2, 0xF0F0},
      {"memory base and limit", BridgeOf, 0x20, 4, 0xFFF0FFF0},
      {"prefetchable base and limit, 64-bit", BridgeOf, 0x24, 4, 0xFFF1FFF1},
      {"bus numbers", RootPortOf, 0x18, 4, 0x00FFFFFF},
      {"bridge subsystem ID while locked", BridgeOf, 0xC4, 4, 0x00000000},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard b;
    board::PciFunction* f = c.function(*b.topology);
    f->configWrite(c.offset, c.width, 0xFFFFFFFF);
    EXPECT_EQ(f->configRead(c.offset, c.width), c.readBack);
  }
}

TEST(PciModelRegisters, GraphicsSubsystemIdTakesWritesOnlyWhileUnlocked) {
  PathBoard b;
  board::GraphicsFunction& g = *b.topology->graphics;
  g.configWrite(0x80, 2, PciConfigUnlock & 0xFFFF);  // not a full unlock word
  g.configWrite(0x2C, 4, 0x11111111);
  EXPECT_EQ(g.subsystemId(), 0u);
  g.configWrite(0x80, 4, PciConfigUnlock);
  EXPECT_EQ(g.configRead(0x80, 4), 1u);
  g.configWrite(0x2C, 4, 0x22222222);
  EXPECT_EQ(g.subsystemId(), 0x22222222u);
  g.configWrite(0x80, 4, PciConfigUnlock ^ 0x100);  // anything else locks
  EXPECT_EQ(g.configRead(0x80, 4), 0u);
  g.configWrite(0x2C, 4, 0x33333333);
  EXPECT_EQ(g.subsystemId(), 0x22222222u);
}

TEST(PciModelRegisters, BridgeSubsystemIdFollowsUnlockAndLockValuesOnly) {
  PathBoard b;
  board::AspeedBridge& br = *b.topology->bridge;
  br.configWrite(0x40, 4, PciConfigUnlock);
  br.configWrite(0xC4, 4, 0x11111111);
  EXPECT_EQ(br.subsystemId(), 0x11111111u);
  br.configWrite(0x40, 4, PciConfigUnlock ^ 0x100);  // neither value: stays unlocked
  EXPECT_TRUE(br.unlocked());
  br.configWrite(0x40, 4, PciConfigLock);
  EXPECT_FALSE(br.unlocked());
  br.configWrite(0xC4, 4, 0x22222222);
  br.configWrite(0x40, 4, PciConfigUnlock ^ 0x100);  // neither value: stays locked
  br.configWrite(0xC4, 4, 0x33333333);
  EXPECT_EQ(br.subsystemId(), 0x11111111u);
}

// A reset from above takes the whole path back to power-on, locks included; a secondary bus
// reset through the root port's bridge control leaves the root port itself as it was.
TEST(PciModelReset, BusResetReturnsThePathToPowerOn) {
  PathBoard fresh;
  PathBoard b;
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  b.topology->busReset();
  auto& t = *b.topology;
  const auto members = t.members();
  const auto freshMembers = fresh.topology->members();
  for (size_t i = 0; i < 3; i++) {
    const auto& m = members[i];
    SCOPED_TRACE(m.name);
    for (unsigned offset = 0; offset < 0x1000; offset++) {
      ASSERT_EQ(m.function->byte(offset), freshMembers[i].function->byte(offset)) << offset;
    }
  }
  EXPECT_FALSE(t.bridge->unlocked());
  EXPECT_EQ(t.platform->word(0x108), 0x0901);  // not on the path: untouched

  PathBoard s;
  ProgramVideoBridgePath();
  s.topology->rootPort->configWrite(0x3E, 1, 0x58);
  EXPECT_EQ(s.topology->rootPort->byte(0x19), 0x0F);
  EXPECT_EQ(s.topology->bridge->byte(0x19), 0x00);
  EXPECT_EQ(s.topology->graphics->dword(0x10), 0x00000008u);
  EXPECT_EQ(s.topology->graphics->subsystemId(), 0u);
}

// Bridge control bit 6 holds the secondary bus in reset for as long as it is set: nothing behind
// the bridge answers configuration, memory or I/O cycles until it is cleared again, and what
// was behind it comes back at power-on.
TEST(PciModelReset, SecondaryBusResetHoldsTheBusUntilCleared) {
  PathBoard b;
  ProgramVideoBridgePath();
  auto& t = *b.topology;
  ASSERT_EQ(PciConfigRead16(pcitest::Graphics), 0x1A03);
  ASSERT_TRUE(b.landsInVideo(0x91000000));
  t.bridge->configWrite(0x3E, 1, 0x58);
  EXPECT_EQ(PciConfigRead16(pcitest::Graphics), 0xFFFF);
  EXPECT_EQ(b->memoryRead(0x91000000, 4), 0xFFFFFFFFu);
  EXPECT_FALSE(b.landsInVideo(0x91000000));
  EXPECT_EQ(b->portRead(0x3C4, 1), 0xFFu);
  unsigned portWrites = b.chip->portWrites;
  b->portWrite(0x3C4, 1, 0x01);
  EXPECT_EQ(b.chip->portWrites, portWrites);
  EXPECT_EQ(PciConfigRead16(pcitest::Bridge), 0x1A03);  // the bridge itself still answers

  t.bridge->configWrite(0x3E, 1, 0x18);
  EXPECT_EQ(PciConfigRead16(pcitest::Graphics), 0x1A03);
  EXPECT_EQ(t.graphics->dword(0x10), 0x00000008u);  // back at power-on
}

TEST(PciModelSettings, RevisionOutsideAByteIsRefused) {
  PathBoard keep;  // stays current while the refused board is being built
  board::BoardSettings settings;
  settings.set("chip.revision", "256");
  EXPECT_THROW(board::VirtualBoard refused(settings), board::SettingsError);
  keep->makeCurrent();
  EXPECT_EQ(PathBoard({{"chip.revision", "0"}}).topology->graphics->byte(0x08), 0x00);
}

}  // namespace
