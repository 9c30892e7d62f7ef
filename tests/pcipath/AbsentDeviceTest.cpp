// A board whose root port 00:1C.5 has no graphics function behind it: the walk numbers the buses
// and opens its windows as always, but the VGA forwarding it opened on the root port goes back to
// what the port held, at bring-up and whenever the console re-walks the path.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/TextConsolePpi.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/BridgePath.h"
#include "console/ConsoleSupport.h"
#include "pcipath/PciPathSupport.h"

namespace {

using namespace pcitest;

std::vector<ConfigAccess> BridgeControlAccesses(const std::vector<ConfigAccess>& accesses) {
  std::vector<ConfigAccess> found;
  for (const ConfigAccess& a : accesses) {
    if (a.address == RootPort + 0x3E) found.push_back(a);
  }
  return found;
}

TEST(AbsentDevice, RootPortBridgeControlIsPutBackAfterTheWalk) {
  struct Case {
    const char* presence;
    uint8_t before;  // what another agent left in the root port's bridge control
  } cases[] = {{"absent", 0x00}, {"unplugged", 0x00}, {"unplugged", 0x03}, {"absent", 0x08}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.presence) + " before 0x" + std::to_string(c.before));
    PathBoard b({{"pci.graphics", c.presence}});
    b->pci().configWrite(0x00, 0x1C, 5, 0x3E, 1, c.before);
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    std::vector<ConfigAccess> control = BridgeControlAccesses(ConfigAccesses(b->trace().since(0)));
    // Read before the walk, OR-ed by the walk (read, write, read back), then put back.
    uint8_t opened = c.before | 0x18;
    std::vector<ConfigAccess> expected = {R(RootPort + 0x3E, 8, c.before), R(RootPort + 0x3E, 8, c.before),
                                          W(RootPort + 0x3E, 8, opened), R(RootPort + 0x3E, 8, opened),
                                          W(RootPort + 0x3E, 8, c.before)};
    ASSERT_GE(control.size(), expected.size());
    control.resize(expected.size());
    EXPECT_EQ(control, expected);
    EXPECT_EQ(b.topology->rootPort->bridgeControl(), c.before);
    // Everything else the walk wrote stays.
    EXPECT_EQ(b.topology->rootPort->byte(0x19), 0x0F);
    EXPECT_EQ(b.topology->rootPort->byte(0x1A), 0x10);
    EXPECT_EQ(b.topology->rootPort->memoryBase(), 0x91000000u);
    EXPECT_EQ(b.topology->rootPort->command() & 0x7, 0x7);
    EXPECT_EQ(PciConfigRead16(Graphics), 0xFFFF);
  }
}

TEST(AbsentDevice, ConsoleReWalkPutsItBackAgainAndAPresentDeviceKeepsItOpen) {
  for (const char* presence : {"unplugged", "present"}) {
    SCOPED_TRACE(presence);
    PathBoard b({{"pci.graphics", presence}});
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    bool present = std::string(presence) == "present";
    EXPECT_EQ(b.topology->rootPort->bridgeControl(), present ? 0x18 : 0x00);
    if (present) b.topology->busReset();  // the device stops answering, so the console re-walks
    size_t mark = b.mark();
    const TextConsolePpi* console = consoletest::LocateConsole(*b);
    ASSERT_NE(console, nullptr);
    console->PutString(0, 0, 0xF0, reinterpret_cast<const UINT8*>("x"));
    std::vector<ConfigAccess> writes = WritesOnly(BridgeControlAccesses(b.configSince(mark)));
    std::vector<ConfigAccess> expected = {W(RootPort + 0x3E, 8, 0x18)};
    if (!present) expected.push_back(W(RootPort + 0x3E, 8, 0x00));
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(b.topology->rootPort->bridgeControl(), present ? 0x18 : 0x00);
  }
}

}  // namespace
