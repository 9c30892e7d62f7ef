// Placement of the device's windows: the selector table, the close-and-place sequence and the
// restoration after another module reset or renumbered the path.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/BridgePath.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/VideoDevice.h"
#include "pcipath/PciPathSupport.h"

using pcitest::Bridge;
using pcitest::ClosingWrites;
using pcitest::ConfigAccess;
using pcitest::Graphics;
using pcitest::PathBoard;
using pcitest::PlacingWrites;
using pcitest::R;
using pcitest::RootPort;
using pcitest::WritesOnly;

namespace {

std::vector<ConfigAccess> CloseAndPlace(uint32_t base) {
  std::vector<ConfigAccess> list = ClosingWrites();
  auto placing = PlacingWrites(base);
  list.insert(list.end(), placing.begin(), placing.end());
  return list;
}

// What a placement at `base` leaves on the hardware: device BARs, both bridges' windows, and a
// processor that reaches frame buffer and register space there and nothing at `old`.
void ExpectPlacedAt(PathBoard& b, uint32_t base, uint32_t old) {
  const auto& t = *b.topology;
  EXPECT_EQ(b.frameBufferBase(), base);
  EXPECT_EQ(t.graphics->frameBufferBase(), base);
  EXPECT_EQ(t.graphics->registerBase(), base + 0x01000000);
  for (board::PciBridge* bridge : {static_cast<board::PciBridge*>(t.rootPort), static_cast<board::PciBridge*>(t.bridge)}) {
    EXPECT_EQ(bridge->memoryBase(), base);
    EXPECT_EQ(bridge->memoryLimit(), base + 0x010FFFFF);
  }
  EXPECT_TRUE(b.landsInVideo(base));
  EXPECT_TRUE(b.landsInRegisters(base + 0x01000000));
  EXPECT_TRUE(b.landsInRegisters(base + 0x0101FFFC, 0x1FFFC));
  if (old != base) {
    EXPECT_FALSE(b.landsInVideo(old));
    EXPECT_FALSE(b.landsInRegisters(old + 0x01000000));
  }
}

// The 24 writes are plain (nothing is merged); the only reads check each function before its first
// write and keep the bus numbers that a path without a device gets back.
TEST(VideoPlacement, ProgramVideoWindowsIsTwentyFourPlainWritesAfterIdentityChecks) {
  PathBoard b;
  ProgramVideoBridgePath();
  size_t mark = b.mark();
  EXPECT_TRUE(ProgramVideoWindows(0x91000000));
  std::vector<ConfigAccess> placing = PlacingWrites(0x91000000);
  std::vector<ConfigAccess> expected = {R(RootPort + 0x08, 32, 0x06040000), R(RootPort + 0x0E, 8, 0x81),
                                        R(RootPort + 0x19, 8, 0x0F), R(RootPort + 0x1A, 8, 0x10),
                                        placing[0], placing[1], R(Bridge + 0x08, 32, 0x06040000),
                                        R(Bridge + 0x18, 8, 0x0F), R(Bridge + 0x19, 8, 0x10),
                                        R(Bridge + 0x1A, 8, 0x10), placing[2], placing[3], placing[4],
                                        R(Graphics + 0x00, 16, 0x1A03), R(Graphics + 0x02, 16, 0x2000)};
  expected.insert(expected.end(), placing.begin() + 5, placing.end());
  EXPECT_EQ(b.configSince(mark), expected);
  EXPECT_EQ(PlacingWrites(0x91000000)[6].value, 0x92009100u);
}

struct SelectorCase {
  uint64_t selector;
  uint32_t base;
};

class VideoPlacementSelector : public ::testing::TestWithParam<SelectorCase> {};

// Each fixed choice closes and re-places the path on every call, also when the base is already
// there, so two calls give the 43 writes twice.
TEST_P(VideoPlacementSelector, FixedChoiceClosesAndPlacesOnEveryCall) {
  PathBoard b({{testsupport::PlacementSelectorKey, std::to_string(GetParam().selector)}});
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  b.chip->video[0x100] = 0x77;  // what the chip holds stays where it is in video memory
  size_t mark = b.mark();
  UpdateFrameBufferPlacement();
  EXPECT_EQ(WritesOnly(b.configSince(mark)), CloseAndPlace(GetParam().base));
  ExpectPlacedAt(b, GetParam().base, 0x91000000);
  EXPECT_EQ(b->memoryRead(GetParam().base + 0x100, 1), 0x77u);

  mark = b.mark();
  UpdateFrameBufferPlacement();
  EXPECT_EQ(WritesOnly(b.configSince(mark)), CloseAndPlace(GetParam().base));
  ExpectPlacedAt(b, GetParam().base, GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(VideoPlacementTable, VideoPlacementSelector,
                         ::testing::Values(SelectorCase{0x40000000, 0x64000000}, SelectorCase{0x60000000, 0x80000000},
                                           SelectorCase{0x70000000, 0x8E000000}, SelectorCase{0x90000000, 0xAA000000},
                                           SelectorCase{0xC0000000, 0xD4000000}));

// Values the table does not name, 64-bit values whose low half does, and the 0x80000000 choice
// with its high half set, change nothing and make no configuration access at all.
TEST(VideoPlacement, UnknownSelectorsChangeNothing) {
  for (uint64_t selector : {0x50000000ull, 0x100000000ull, 0ull, 0x140000000ull, 0x180000000ull,
                            0xFFFFFFFF40000000ull, 0x91000000ull}) {
    SCOPED_TRACE(selector);
    PathBoard b({{testsupport::PlacementSelectorKey, std::to_string(selector)}});
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    size_t mark = b.mark();
    UpdateFrameBufferPlacement();
    EXPECT_TRUE(b.configSince(mark).empty());
    EXPECT_EQ(b.frameBufferBase(), 0x91000000u);
    EXPECT_TRUE(b.landsInVideo(0x91000000));
  }
}

// 0x80000000: the frame buffer follows wherever the device's BAR0 was put.
TEST(VideoPlacement, FollowingTheDeviceRelocatesToItsBar) {
  PathBoard b({{testsupport::PlacementSelectorKey, "0x80000000"}});
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  PciConfigWrite32(Graphics + 0x10, 0xA0000000);  // another module moved the BAR
  size_t mark = b.mark();
  UpdateFrameBufferPlacement();
  auto accesses = b.configSince(mark);
  ASSERT_GE(accesses.size(), 3u);
  EXPECT_EQ(accesses[0], R(Graphics + 0x00, 16, 0x1A03));
  EXPECT_EQ(accesses[1], R(Graphics + 0x02, 16, 0x2000));
  EXPECT_EQ(accesses[2], R(Graphics + 0x10, 32, 0xA0000008));
  EXPECT_EQ(WritesOnly(accesses), CloseAndPlace(0xA0000000));
  ExpectPlacedAt(b, 0xA0000000, 0x91000000);

  // Now the BAR and the base agree: nothing more is written.
  mark = b.mark();
  UpdateFrameBufferPlacement();
  EXPECT_TRUE(WritesOnly(b.configSince(mark)).empty());
}

struct FollowCase {
  const char* name;
  bool busReset;     // the device dropped off the bus: vendor ID 0xFFFF
  uint32_t bar0;     // value written to BAR0 beforehand (0: left as the walk put it)
  size_t reads;
};

// Nothing is written when the device is gone, or when its BAR0 is the base once the type bits
// (BAR0 reads 0x91000008 on this device) are cleared.
TEST(VideoPlacement, FollowingTheDeviceLeavesAMatchingOrAbsentDeviceAlone) {
  const FollowCase cases[] = {
      {"BAR0 0x91000008 against base 0x91000000", false, 0, 3},
      {"BAR0 rewritten to the same base", false, 0x91000000, 3},
      {"device off the bus", true, 0, 1},
  };
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard b({{testsupport::PlacementSelectorKey, "0x80000000"}});
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    if (c.bar0) PciConfigWrite32(Graphics + 0x10, c.bar0);
    if (c.busReset) b.topology->busReset();
    size_t mark = b.mark();
    UpdateFrameBufferPlacement();
    auto accesses = b.configSince(mark);
    EXPECT_EQ(accesses.size(), c.reads);
    EXPECT_TRUE(WritesOnly(accesses).empty());
    EXPECT_EQ(b.frameBufferBase(), 0x91000000u);
  }
}

TEST(VideoPlacement, RelocateClosesFromTheDeviceInwardsThenPlaces) {
  PathBoard b;
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  size_t mark = b.mark();
  EXPECT_TRUE(RelocateVideoWindows(0x64000000));
  EXPECT_EQ(WritesOnly(b.configSince(mark)), CloseAndPlace(0x64000000));
  // The base is the caller's business: RelocateVideoWindows leaves the frame-buffer base token alone.
  EXPECT_EQ(b.frameBufferBase(), 0x91000000u);
  EXPECT_TRUE(b.landsInVideo(0x64000000));
}

struct RestoreCase {
  const char* name;
  const char* selector;  // placement before the event
  uint32_t base;
  void (board::AspeedTopology::*event)();
};

// After a bus reset or a renumbering the device no longer answers at 10:00.0; the restoration
// writes the 24 placing writes for the current base, bus numbers first, and the device is back.
TEST(VideoPlacement, RestoreBringsTheDeviceBackAtTheCurrentBase) {
  const RestoreCase cases[] = {
      {"bus reset", "0", 0x91000000, &board::AspeedTopology::busReset},
      {"renumbered", "0", 0x91000000, &board::AspeedTopology::renumber},
      {"bus reset after a move", "0x40000000", 0x64000000, &board::AspeedTopology::busReset},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBoard b({{testsupport::PlacementSelectorKey, c.selector}});
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    UpdateFrameBufferPlacement();
    (b.topology->*c.event)();
    EXPECT_EQ(PciConfigRead16(Graphics), 0xFFFF);
    size_t mark = b.mark();
    RestoreVideoWindows();
    auto accesses = b.configSince(mark);
    ASSERT_FALSE(accesses.empty());
    EXPECT_EQ(accesses[0], R(Graphics + 0x00, 16, 0xFFFF));
    EXPECT_EQ(WritesOnly(accesses), PlacingWrites(c.base));
    EXPECT_EQ(PciConfigRead16(Graphics), 0x1A03);
    ExpectPlacedAt(b, c.base, c.base);

    // Answering again: the next restoration only looks.
    mark = b.mark();
    RestoreVideoWindows();
    EXPECT_EQ(b.configSince(mark), (std::vector<ConfigAccess>{R(Graphics + 0x00, 16, 0x1A03)}));
  }
}

// The console's own recovery, re-walking the path, also repairs a bus reset.
TEST(VideoPlacement, RewalkingThePathAfterABusResetRestoresTheDefaultPlace) {
  PathBoard b;
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  b.topology->busReset();
  EXPECT_FALSE(b.landsInVideo(0x91000000));
  ProgramVideoBridgePath();
  EXPECT_TRUE(b.landsInVideo(0x91000000));
  EXPECT_TRUE(b.landsInRegisters(0x92000000));
}

}  // namespace
