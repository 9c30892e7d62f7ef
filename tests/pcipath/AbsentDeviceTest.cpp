// A board whose root port 00:1C.5 has no graphics function behind it. The bring-up finds nothing,
// says so, draws nothing, sets no base token, and puts back every register it wrote on the way;
// no later entry (console, placement check, checkpoint display) touches the path again.
#include <gtest/gtest.h>

#include <map>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/TextConsolePpi.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/BridgePath.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/VideoDevice.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "console/ConsoleSupport.h"
#include "pcipath/PciPathSupport.h"

namespace {

using namespace pcitest;

// The configuration space of every function on the path and of the two platform functions, as
// the hardware holds it (no access of its own).
std::vector<uint8_t> PathRegisters(board::AspeedTopology& t) {
  std::vector<uint8_t> bytes;
  for (const auto& m : t.members()) {
    for (unsigned offset = 0; offset < 0x200; offset++) bytes.push_back(m.function->byte(offset));
  }
  return bytes;
}

bool WritesMemoryOtherThanTheCheckpointByte(const std::vector<board::TraceEntry>& entries) {
  for (const auto& e : entries) {
    bool extended = e.address >= board::Ecam::Base && e.address - board::Ecam::Base < board::Ecam::Size;
    if (e.op == board::TraceOp::MemWrite && e.address != 0xFED40F80 && !extended) return true;
  }
  return false;
}

bool WritesVgaPorts(const std::vector<board::TraceEntry>& entries) {
  for (const auto& e : entries) {
    if (e.op == board::TraceOp::IoWrite && e.address >= 0x3B0 && e.address <= 0x3DF) return true;
  }
  return false;
}

TEST(AbsentDevice, NothingIsDrawnAndEveryRegisterIsPutBack) {
  struct Case {
    const char* presence;
    uint8_t bridgeControl;  // what another agent left in the root port's bridge control
    const char* selector;   // the placement selector
    uint8_t status;         // what the bring-up says
  } cases[] = {
      {"unplugged", 0x00, "0", VIDEO_BRIDGE_MISMATCH},
      {"unplugged", 0x03, "0x40000000", VIDEO_BRIDGE_MISMATCH},
      {"absent", 0x00, "0x80000000", VIDEO_DEVICE_ABSENT},
      {"absent", 0x08, "0x40000000", VIDEO_DEVICE_ABSENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.presence) + " bridge control 0x" + std::to_string(c.bridgeControl) +
                 " selector " + c.selector);
    PathBoard b({{"pci.graphics", c.presence}, {testsupport::PlacementSelectorKey, c.selector}});
    b->pci().configWrite(0x00, 0x1C, 5, 0x3E, 1, c.bridgeControl);
    std::vector<uint8_t> before = PathRegisters(*b.topology);

    ASSERT_EQ(b->runEntryPoint(), EFI_SUCCESS);
    EFI_HOB_GUID_TYPE* hob = FindGuidHob(&VideoDeviceAbsentGuid);
    ASSERT_NE(hob, nullptr);
    EXPECT_EQ(*static_cast<uint8_t*>(GuidHobData(hob)), c.status);
    EXPECT_EQ(b->pcd().values().count(PCD_FRAME_BUFFER_BASE), 0u) << "the base token is not the module's to set";
    EXPECT_EQ(FindGuidHob(&ForeignFunctionGuid), nullptr) << "nothing answering is no stranger";
    EXPECT_EQ(PathRegisters(*b.topology), before) << "after the bring-up";

    // Every later entry: the checkpoint display, each console operation.
    b->reportStatusCode(1, 0x03020000);
    const TextConsolePpi* console = consoletest::LocateConsole(*b);
    ASSERT_NE(console, nullptr) << "installed all the same";
    EXPECT_EQ(console->PutString(0, 0, 0xF0, reinterpret_cast<const UINT8*>("x")), 0);
    console->PutChar(1, 1, 0xF0, 'A');
    console->FillLine(2);
    console->PutStatusLine(3, reinterpret_cast<const UINT8*>("status"));
    EXPECT_EQ(console->ClearScreen(), EFI_NOT_FOUND);
    EXPECT_EQ(console->EnableCursor(1), EFI_NOT_FOUND);
    EXPECT_EQ(PathRegisters(*b.topology), before) << "after the later entries";

    std::vector<board::TraceEntry> all = b->trace().since(0);
    EXPECT_FALSE(WritesMemoryOtherThanTheCheckpointByte(all)) << "nothing drawn anywhere";
    EXPECT_FALSE(WritesVgaPorts(all));
    EXPECT_EQ(b->memoryRead(0xFED40F80, 1), 0x10u) << "the checkpoint still reaches the platform";
  }
}

// Before the change the walk left everything but the root port's bridge control, and the
// checkpoint's restore opened VGA forwarding again after it had been put back.
TEST(AbsentDevice, LastWriteToEachRegisterPutsBackWhatItHeld) {
  for (const char* presence : {"absent", "unplugged"}) {
    SCOPED_TRACE(presence);
    PathBoard b({{"pci.graphics", presence}});
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    b->reportStatusCode(1, 0x03020000);
    std::map<uint32_t, uint32_t> last, firstRead;
    for (const ConfigAccess& a : b.configSince(0)) {
      if (a.write) last[a.address] = a.value;
      else if (!last.count(a.address)) firstRead.emplace(a.address, a.value);
    }
    for (const auto& [address, value] : last) {
      if ((address & ~0xFFFu) == PciAddress(0, 31, 2, 0)) continue;  // the ACPI timer's own set-up
      SCOPED_TRACE(::testing::PrintToString(W(address, 8, value)));
      ASSERT_TRUE(firstRead.count(address)) << "written without being read first";
      EXPECT_EQ(value, firstRead[address]);
    }
    EXPECT_EQ(last.count(RootPort + 0x3E), 0u) << "bridge control is never written without a device";
  }
}

// A device that was there at bring-up and stops answering later (a bus reset) is still repaired
// by the console's re-walk: the absence record is made only by a bring-up that found nothing.
TEST(AbsentDevice, ADeviceThatVanishesLaterIsStillRepaired) {
  PathBoard b;
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  EXPECT_EQ(FindGuidHob(&VideoDeviceAbsentGuid), nullptr);
  b.topology->busReset();
  const TextConsolePpi* console = consoletest::LocateConsole(*b);
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->PutString(0, 0, 0xF0, reinterpret_cast<const UINT8*>("x")), 1);
  EXPECT_EQ(b.topology->rootPort->bridgeControl(), 0x18);
  EXPECT_TRUE(b.landsInVideo(0x91000000));
}

}  // namespace
