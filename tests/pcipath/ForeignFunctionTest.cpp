// Functions that are not the board's, standing where the path expects its own: an endpoint at the
// root port's place, an endpoint or a VGA device at the bridge's, a test device at the graphics
// function's, a SATA controller at 00:1F.2. Each is checked before anything is written to it; a
// stranger is left untouched, the path before it is put back, and the boot goes on as without a
// device. Before, each took the path's settings: BARs, interrupt line, command 7, bus numbers in a
// VGA device's BAR2, the ACPI base in a SATA controller.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/BridgePath.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/ForeignFunction.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/VideoDevice.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "pcipath/PciPathSupport.h"

namespace {

using namespace pcitest;

std::vector<uint8_t> Space(const board::PciFunction& f) {
  std::vector<uint8_t> bytes;
  for (unsigned offset = 0; offset < 0x100; offset++) bytes.push_back(f.byte(offset));
  return bytes;
}

std::vector<uint8_t> PathSpaces(board::AspeedTopology& t) {
  std::vector<uint8_t> bytes;
  for (board::PciFunction* f : {static_cast<board::PciFunction*>(t.rootPort),
                                static_cast<board::PciFunction*>(t.bridge), t.platform, t.hostBridge}) {
    for (unsigned offset = 0; offset < 0x200; offset++) bytes.push_back(f->byte(offset));
  }
  return bytes;
}

struct StrangerCase {
  const char* rootPort;
  const char* graphics;
  uint8_t status;
  uint32_t at;  // where the stranger answers once the path before it is numbered
};

const StrangerCase Strangers[] = {
    {"endpoint", "present", VIDEO_ROOT_PORT_MISMATCH, RootPort},
    {"bridge", "endpoint", VIDEO_BRIDGE_MISMATCH, Bridge},
    {"bridge", "vga", VIDEO_BRIDGE_MISMATCH, Bridge},
    {"bridge", "testdev", VIDEO_DEVICE_MISMATCH, Graphics},
};

// Not one write addressed to the stranger's place: a write that was put back afterwards still
// reached it.
size_t WritesTo(const std::vector<ConfigAccess>& accesses, uint32_t function) {
  size_t count = 0;
  for (const ConfigAccess& a : WritesOnly(accesses)) count += (a.address & ~0xFFFu) == function;
  return count;
}

size_t StrangerReports(board::VirtualBoard& b) {
  size_t count = 0;
  for (const auto& r : b.pei().statusCodeReports().reports()) {
    count += r.type == FOREIGN_FUNCTION_TYPE && r.value == FOREIGN_FUNCTION_VALUE;
  }
  return count;
}

const ForeignFunctionRecord* StrangerRecord(uint32_t at) {
  for (EFI_HOB_GUID_TYPE* hob = FindGuidHob(&ForeignFunctionGuid); hob != nullptr;
       hob = FindNextGuidHob(hob, &ForeignFunctionGuid)) {
    auto* record = static_cast<ForeignFunctionRecord*>(GuidHobData(hob));
    if (record->Function == at) return record;
  }
  return nullptr;
}

// The stranger is logged: one status code, and a record of where it answered and what it is.
void ExpectStrangerLogged(board::VirtualBoard& b, const board::PciFunction& stranger, uint32_t at,
                          unsigned meetings) {
  EXPECT_EQ(StrangerReports(b), 1u);
  const ForeignFunctionRecord* record = StrangerRecord(at);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Function, at);
  EXPECT_EQ(record->VendorId, stranger.byte(0) | stranger.byte(1) << 8);
  EXPECT_EQ(record->DeviceId, stranger.byte(2) | stranger.byte(3) << 8);
  EXPECT_EQ(record->ClassWord, stranger.byte(8) | stranger.byte(9) << 8 | stranger.byte(10) << 16 |
                                   static_cast<uint32_t>(stranger.byte(11)) << 24);
  EXPECT_GE(record->Meetings, meetings);
}

TEST(ForeignFunction, AStrangerOnThePathIsLeftUntouchedThroughTheWholeBoot) {
  for (const StrangerCase& c : Strangers) {
    for (const char* selector : {"0", "0x40000000", "0x80000000"}) {
      SCOPED_TRACE(std::string("root port ") + c.rootPort + ", graphics " + c.graphics + ", selector " + selector);
      PathBoard b({{"pci.root_port", c.rootPort}, {"pci.graphics", c.graphics},
                   {testsupport::PlacementSelectorKey, selector}});
      ASSERT_NE(b.topology->stranger, nullptr);
      std::vector<uint8_t> stranger = Space(*b.topology->stranger);
      std::vector<uint8_t> path = PathSpaces(*b.topology);
      ASSERT_EQ(b->boot(), EFI_SUCCESS);
      EFI_HOB_GUID_TYPE* hob = FindGuidHob(&VideoDeviceAbsentGuid);
      ASSERT_NE(hob, nullptr);
      EXPECT_EQ(*static_cast<uint8_t*>(GuidHobData(hob)), c.status);
      b->reportStatusCode(1, 0x03020000);
      EXPECT_EQ(WritesTo(b.configSince(0), c.at), 0u);
      EXPECT_EQ(Space(*b.topology->stranger), stranger);
      EXPECT_EQ(PathSpaces(*b.topology), path);
      ExpectStrangerLogged(*b, *b.topology->stranger, c.at, 1);
    }
  }
}

// The placement's own checks, reached without a bring-up that recorded the absence (a device that
// was there and has been replaced): nothing is written to the stranger, and the bus numbers the
// placement wrote on the way go back.
TEST(ForeignFunction, PlacementStopsAtTheStrangerAndPutsTheBusNumbersBack) {
  for (const StrangerCase& c : Strangers) {
    SCOPED_TRACE(std::string("root port ") + c.rootPort + ", graphics " + c.graphics);
    PathBoard b({{"pci.root_port", c.rootPort}, {"pci.graphics", c.graphics}});
    std::vector<uint8_t> stranger = Space(*b.topology->stranger);
    std::vector<uint8_t> path = PathSpaces(*b.topology);
    EXPECT_FALSE(ProgramVideoWindows(0x91000000));
    EXPECT_FALSE(RelocateVideoWindows(0x64000000));
    EXPECT_EQ(ProgramVideoBridgePath(), 0u);
    ExpectStrangerLogged(*b, *b.topology->stranger, c.at, 3);
    EXPECT_EQ(WritesTo(b.configSince(0), c.at), 0u);
    EXPECT_EQ(Space(*b.topology->stranger), stranger);
    // Relocation closes the board's own bridges (their windows were closed already) and numbers
    // nothing it cannot finish.
    EXPECT_EQ(PathSpaces(*b.topology), path);
  }
}

// A SATA controller at 00:1F.2 gets no write at all, through the whole boot.
TEST(ForeignFunction, TheAcpiBaseGoesOnlyToThePowerManagementFunction) {
  PathBoard b({{"acpi.function", "sata"}});
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  for (const ConfigAccess& a : WritesOnly(b.configSince(0))) {
    EXPECT_NE(a.address & ~0xFFFu, PciAddress(0, 31, 2, 0)) << ::testing::PrintToString(a);
  }
  EXPECT_TRUE(b.landsInVideo(0x91000000)) << "the device comes up all the same";
  EXPECT_EQ(StrangerReports(*b), 1u);
  const ForeignFunctionRecord* record = StrangerRecord(PciAddress(0, 31, 2, 0));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->ClassWord >> 16, 0x0106u) << "the SATA controller's class";
}

// Each place keeps its own record: q35's SATA controller at 00:1F.2 does not hide a stranger on the
// path, and each is reported once.
TEST(ForeignFunction, EachPlaceLogsItsOwnStranger) {
  PathBoard b({{"acpi.function", "sata"}, {"pci.graphics", "testdev"}});
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  b->reportStatusCode(1, 0x03020000);
  EXPECT_EQ(StrangerReports(*b), 2u);
  ASSERT_NE(StrangerRecord(PciAddress(0, 31, 2, 0)), nullptr);
  const ForeignFunctionRecord* device = StrangerRecord(Graphics);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Meetings, 1u) << "the checkpoint display makes no further check: the absence is recorded";
}

}  // namespace
