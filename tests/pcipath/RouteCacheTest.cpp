// Routes are decided once and kept, so the tests here change the path between two cycles to the
// same place and check that the second one already goes where the new registers say.
#include <gtest/gtest.h>

#include <functional>

#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/BridgePath.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "pcipath/PciPathSupport.h"

using pcitest::PathBoard;

namespace {

struct BetweenWritesCase {
  const char* name;
  std::function<void(PathBoard&)> change;
  uint32_t second;        // address of the second frame-buffer write
  bool secondLands;       // in video memory
  uint32_t secondOffset;  // where in video memory
};

// The first write decides (and keeps) the route; the second follows the change made between.
TEST(RouteCache, FrameBufferWriteFollowsAConfigurationChangeAtOnce) {
  const BetweenWritesCase cases[] = {
      {"nothing changed", [](PathBoard&) {}, 0x91000040, true, 0x40},
      {"bus reset", [](PathBoard& b) { b.topology->busReset(); }, 0x91000040, false, 0},
      {"bus reset, path programmed again",
       [](PathBoard& b) {
         b.topology->busReset();
         ProgramVideoBridgePath();
       },
       0x91000040, true, 0x40},
      {"BAR0 moved through the port mechanism",
       [](PathBoard& b) {
         PciConfigWrite32(pcitest::Graphics + 0x14, 0);
         PciConfigWrite32(pcitest::Graphics + 0x10, 0x92000000);
         (void)b;
       },
       0x92000040, true, 0x40},
      {"BAR0 moved away, old address",
       [](PathBoard&) { PciConfigWrite32(pcitest::Graphics + 0x10, 0x92000000); }, 0x91000040, false, 0},
      {"secondary bus reset held by the bridge",
       [](PathBoard&) { PciConfigWrite8(pcitest::Bridge + 0x3E, 0x58); }, 0x91000040, false, 0},
      {"memory decode off at the device",
       [](PathBoard&) { PciConfigWrite8(pcitest::Graphics + 0x04, 0x05); }, 0x91000040, false, 0},
      {"root window narrowed below the address",
       [](PathBoard&) { PciConfigWrite32(pcitest::RootPort + 0x20, 0x91009100); }, 0x91100000, false, 0},
      {"renumbered buses", [](PathBoard& b) { b.topology->renumber(); }, 0x91000040, true, 0x40},
      {"a model sets the BAR directly",
       [](PathBoard& b) {
         b.topology->graphics->setDword(0x14, 0);
         b.topology->graphics->setDword(0x10, 0x92000000);
       },
       0x92000040, true, 0x40},
  };
  for (const BetweenWritesCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard b;
    ProgramVideoBridgePath();
    ASSERT_TRUE(b.landsInVideo(0x91000000, 0));
    c.change(b);
    EXPECT_EQ(b.landsInVideo(c.second, c.secondOffset), c.secondLands);
    if (!c.secondLands) EXPECT_EQ(b->memoryRead(c.second, 4), 0xFFFFFFFFu);
  }
}

// Each board's tree counts its own changes: a configuration change on one board leaves the route
// another board in the same process has decided in place (not even decided again), while the
// changed board's next cycle already goes where its new registers say.
TEST(RouteCache, AChangeOnOneBoardLeavesAnotherBoardsRouteInPlace) {
  struct OtherBoardCase {
    const char* name;
    std::function<void(PathBoard&)> change;
    uint32_t newAddress;  // where the changed board's video memory answers now; 0: nowhere
  };
  const OtherBoardCase cases[] = {
      {"BAR0 moved through the port mechanism",
       [](PathBoard& b) {
         b->makeCurrent();
         PciConfigWrite32(pcitest::Graphics + 0x14, 0);
         PciConfigWrite32(pcitest::Graphics + 0x10, 0x92000000);
       },
       0x92000000},
      {"bus reset", [](PathBoard& b) { b.topology->busReset(); }, 0},
  };
  for (const OtherBoardCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard kept;
    ProgramVideoBridgePath();
    PathBoard changed;
    ProgramVideoBridgePath();
    ASSERT_TRUE(changed.landsInVideo(0x91000040, 0x40));
    ASSERT_TRUE(kept.landsInVideo(0x91000040, 0x40));
    uint64_t keptDecidedAt = kept->pci().memoryRoute(0x91000040).generation;

    c.change(changed);

    EXPECT_EQ(kept->pci().memoryRoute(0x91000040).generation, keptDecidedAt);
    EXPECT_TRUE(kept.landsInVideo(0x91000040, 0x40));
    EXPECT_FALSE(changed.landsInVideo(0x91000040, 0x40));
    EXPECT_EQ(changed->memoryRead(0x91000040, 4), 0xFFFFFFFFu);
    if (c.newAddress != 0) EXPECT_TRUE(changed.landsInVideo(c.newAddress + 0x40, 0x40));
  }
}

// A route holds for the span its decoders gave it, not beyond: next to the register BAR, inside
// the bridge windows, a cycle ends at the bridge; below the windows nobody takes it.
TEST(RouteCache, ARouteHoldsOnlyWhereTheDecodersAnswerAlike) {
  PathBoard b;
  ProgramVideoBridgePath();
  ASSERT_TRUE(b.landsInRegisters(0x9201FFFC, 0x1FFFC));
  unsigned before = b.chip->portWrites;
  EXPECT_EQ(b->memoryRead(0x92020000, 4), 0xFFFFFFFFu);
  EXPECT_EQ(b->memoryRead(0x90FFFFFC, 4), 0xFFFFFFFFu);
  EXPECT_TRUE(b.landsInVideo(0x91FFFFFC, 0xFFFFFC));
  EXPECT_EQ(b.chip->portWrites, before);
}

// I/O routes too: VGA enable cleared on the bridge between two port writes stops the second.
TEST(RouteCache, PortWriteFollowsVgaEnableAtOnce) {
  PathBoard b;
  ProgramVideoBridgePath();
  b->portWrite(0x3C4, 1, 0x01);
  ASSERT_EQ(b.chip->portWrites, 1u);
  PciConfigWrite8(pcitest::Bridge + 0x3E, 0x10);
  b->portWrite(0x3C4, 1, 0x02);
  EXPECT_EQ(b.chip->portWrites, 1u);
  EXPECT_EQ(b->portRead(0x3C4, 1), 0xFFu);
  PciConfigWrite8(pcitest::Bridge + 0x3E, 0x18);
  b->portWrite(0x3C4, 1, 0x03);
  EXPECT_EQ(b.chip->portWrites, 2u);
  EXPECT_EQ(b->portRead(0x3C4, 1), 0x03u);
}

}  // namespace
