// The bridge walk on the modelled path: what the registers end up holding, what becomes
// reachable, and the order of the accesses where order is the contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/BridgePath.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/VideoDevice.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "console/ConsoleSupport.h"
#include "pcipath/PciPathSupport.h"

using pcitest::Bridge;
using pcitest::ConfigAccess;
using pcitest::Graphics;
using pcitest::PathBoard;
using pcitest::R;
using pcitest::RootPort;
using pcitest::W;
using pcitest::WritesOnly;

namespace {

const BridgeRegisterSetting NoSettings[] = {{0, 0}};

// The configuration accesses of a slice that reach one function.
std::vector<ConfigAccess> AccessesTo(const std::vector<ConfigAccess>& accesses, uint32_t function) {
  std::vector<ConfigAccess> found;
  for (const ConfigAccess& a : accesses) {
    if ((a.address & ~0xFFFu) == function) found.push_back(a);
  }
  return found;
}

// The first `count` configuration accesses that a walk over `path` makes to `function`, with the
// root port already numbered 00/0F/10 as another module might leave it.
std::vector<ConfigAccess> FirstAccessesOfWalk(PathBoard& b, const BridgePathEntry* path, uint32_t function,
                                              size_t count) {
  PciConfigWrite8(RootPort + 0x19, 0x0F);
  PciConfigWrite8(RootPort + 0x1A, 0x10);
  size_t mark = b.mark();
  ProgramBridgePath(path);
  auto accesses = AccessesTo(b.configSince(mark), function);
  accesses.resize(std::min(count, accesses.size()));
  return accesses;
}

bool IsEcam(uint32_t address) { return address >= board::Ecam::Base && address - board::Ecam::Base < board::Ecam::Size; }

TEST(BridgePath, DefaultBootLeavesThePathProgrammed) {
  PathBoard b;
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  const auto& t = *b.topology;
  for (board::PciBridge* bridge : {static_cast<board::PciBridge*>(t.rootPort), static_cast<board::PciBridge*>(t.bridge)}) {
    SCOPED_TRACE(bridge == t.rootPort ? "root port" : "ASPEED bridge");
    EXPECT_EQ(bridge->byte(0x19), bridge == t.rootPort ? 0x0F : 0x10);
    EXPECT_EQ(bridge->byte(0x1A), 0x10);
    EXPECT_EQ(bridge->ioBase(), 0xD000u);
    EXPECT_EQ(bridge->ioLimit(), 0xDFFFu);
    EXPECT_EQ(bridge->memoryBase(), 0x91000000u);
    EXPECT_EQ(bridge->memoryLimit(), 0x920FFFFFu);
    EXPECT_GT(bridge->prefetchableBase(), bridge->prefetchableLimit());  // closed
    EXPECT_EQ(bridge->byte(0x0C), 0x10);
    EXPECT_EQ(bridge->byte(0x3C), bridge == t.rootPort ? 0x05 : 0x07);
    EXPECT_EQ(bridge->bridgeControl(), 0x18);
    EXPECT_EQ(bridge->command() & 0x7, 0x7);
  }
  EXPECT_EQ(t.rootPort->byte(0x18), 0x00);
  EXPECT_EQ(t.bridge->byte(0x18), 0x0F);
  // The frame-buffer BAR is prefetchable memory: its type bits stay in the low nibble.
  EXPECT_EQ(t.graphics->dword(0x10), 0x91000008u);
  EXPECT_EQ(t.graphics->dword(0x14), 0x92000000u);
  EXPECT_EQ(t.graphics->dword(0x18), 0x0000D001u);
  EXPECT_EQ(t.graphics->byte(0x3C), 0x07);
  EXPECT_EQ(t.graphics->command() & 0x7, 0x7);
  EXPECT_EQ(t.graphics->subsystemId(), BoardSubsystemId);
  EXPECT_FALSE(t.graphics->unlocked());
  EXPECT_EQ(t.bridge->subsystemId(), BoardSubsystemId);
  EXPECT_TRUE(t.bridge->unlocked());
  EXPECT_EQ(t.platform->word(0x10C), 0x04DA);
  EXPECT_EQ(t.platform->word(0x108), 0x0901);
  EXPECT_EQ(t.hostBridge->word(0x108), 0x8043);
  EXPECT_EQ(b.frameBufferBase(), 0x91000000u);
}

// The processor reaches the device only through the programmed path.
TEST(BridgePath, FrameBufferAndRegisterSpaceAreReachableOnlyAfterTheWalk) {
  PathBoard b;
  EXPECT_FALSE(b.landsInVideo(0x91000000));
  EXPECT_FALSE(b.landsInRegisters(0x92000000));
  EXPECT_EQ(b->memoryRead(0x91000000, 4), 0xFFFFFFFFu);
  EXPECT_EQ(PciConfigRead16(Graphics), 0xFFFF);

  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  uint32_t base = b.frameBufferBase();
  EXPECT_TRUE(b.landsInVideo(base));
  EXPECT_TRUE(b.landsInRegisters(base + 0x01000000));
  EXPECT_TRUE(b.landsInVideo(base + 0x00FFFFFC, 0x00FFFFFC));
  EXPECT_TRUE(b.landsInRegisters(base + 0x0101FFFC, 0x1FFFC));

  b.topology->busReset();
  EXPECT_FALSE(b.landsInVideo(base));
  EXPECT_FALSE(b.landsInRegisters(base + 0x01000000));
  EXPECT_EQ(PciConfigRead16(Graphics), 0xFFFF);
}

// A path that another module already numbered this way gets no bus-number writes; the settings
// are still OR-ed in, each as read, write, read back.
TEST(BridgePath, NumberedRootPortGetsNoBusWritesButItsSettings) {
  PathBoard b;
  const BridgeRegisterSetting settings[] = {{0x3C, 0x05}, {0x04, 0x02}, {0, 0}};
  const BridgePathEntry path[] = {{0x00, 0x1C, 5, 0x8086, 0xA195, settings}, {0x0F, 0, 0, 0, 0, NoSettings}, {}};
  EXPECT_EQ(FirstAccessesOfWalk(b, path, RootPort, 11), (std::vector<ConfigAccess>{
                             R(RootPort + 0x02, 16, 0xA195), R(RootPort + 0x08, 32, 0x06040000),
                             R(RootPort + 0x18, 8, 0x00), R(RootPort + 0x19, 8, 0x0F), R(RootPort + 0x1A, 8, 0x10),
                             R(RootPort + 0x3C, 8, 0x00), W(RootPort + 0x3C, 8, 0x05), R(RootPort + 0x3C, 8, 0x05),
                             R(RootPort + 0x04, 8, 0x00), W(RootPort + 0x04, 8, 0x02), R(RootPort + 0x04, 8, 0x02)}));
}

// The whole row of the ASPEED bridge on power-on registers: numbering, settings, then the
// subsystem ID on both sides of a lock-unlock cycle, leaving the bridge unlocked.
TEST(BridgePath, AspeedBridgeRowNumbersSetsAndWritesItsSubsystemId) {
  PathBoard b;
  const BridgeRegisterSetting settings[] = {{0x1C, 0xD1}, {0, 0}};
  const BridgePathEntry path[] = {{0x0F, 0, 0, 0x1A03, 0x1150, settings}, {0x10, 0, 0, 0, 0, NoSettings}, {}};
  EXPECT_EQ(FirstAccessesOfWalk(b, path, Bridge, 19), (std::vector<ConfigAccess>{
                     R(Bridge + 0x02, 16, 0x1150), R(Bridge + 0x08, 32, 0x06040000),
                     R(Bridge + 0x18, 8, 0x00), W(Bridge + 0x18, 8, 0x0F), R(Bridge + 0x18, 8, 0x0F),
                     R(Bridge + 0x19, 8, 0x00), W(Bridge + 0x19, 8, 0x10), R(Bridge + 0x19, 8, 0x10),
                     R(Bridge + 0x1A, 8, 0x00), W(Bridge + 0x1A, 8, 0x10), R(Bridge + 0x1A, 8, 0x10),
                     // the I/O type nibble is read-only: 0xD1 reads back 0xD0
                     R(Bridge + 0x1C, 8, 0x00), W(Bridge + 0x1C, 8, 0xD1), R(Bridge + 0x1C, 8, 0xD0),
                     W(Bridge + 0x40, 32, PciConfigUnlock), W(Bridge + 0xC4, 32, BoardSubsystemId),
                     W(Bridge + 0x40, 32, PciConfigLock), W(Bridge + 0x40, 32, PciConfigUnlock),
                     W(Bridge + 0xC4, 32, BoardSubsystemId)}));
  EXPECT_TRUE(b.topology->bridge->unlocked());
  EXPECT_EQ(b.topology->bridge->subsystemId(), BoardSubsystemId);
}

// An empty settings list changes nothing but the settings: the row is still numbered and the
// subsystem writes still happen, chosen by the device ID the hardware returns, whatever the
// table names.
TEST(BridgePath, RowsActOnWhatTheHardwareAnswers) {
  PathBoard b;
  const BridgePathEntry path[] = {{0x00, 0x1C, 5, 0x8086, 0xA195, NoSettings},
                                  {0x0F, 0x00, 0, 0x1A03, 0x1150, NoSettings},
                                  {0x10, 0x00, 0, 0x1234, 0x5678, NoSettings},
                                  {}};
  size_t mark = b.mark();
  ProgramBridgePath(path);
  const auto& t = *b.topology;
  EXPECT_EQ(t.rootPort->byte(0x19), 0x0F);
  EXPECT_EQ(t.bridge->byte(0x19), 0x10);
  EXPECT_EQ(t.rootPort->memoryBase(), 0u);
  EXPECT_EQ(t.rootPort->command(), 0u);
  EXPECT_EQ(t.graphics->subsystemId(), BoardSubsystemId);
  auto writes = WritesOnly(b.configSince(mark));
  std::vector<ConfigAccess> last3(writes.end() - 3, writes.end());
  EXPECT_EQ(last3, (std::vector<ConfigAccess>{W(Graphics + 0x80, 32, PciConfigUnlock),
                                               W(Graphics + 0x2C, 32, BoardSubsystemId),
                                               W(Graphics + 0x80, 32, 0)}));
}

// A function that is not there reads all ones: no bridge class, no known device ID. Only its
// settings are attempted, the writes vanish, and the walk goes on to the terminating row.
TEST(BridgePath, AbsentFunctionGetsOnlyItsSettingsAttempted) {
  PathBoard b;
  const BridgeRegisterSetting settings[] = {{0x04, 0x07}, {0, 0}};
  const BridgePathEntry path[] = {{0x05, 0x00, 0, 0x1A03, 0x2000, settings},
                                  {0x00, 0x1C, 5, 0x8086, 0xA195, NoSettings},
                                  {}};
  size_t mark = b.mark();
  ProgramBridgePath(path);
  uint32_t absent = PciAddress(5, 0, 0, 0);
  std::vector<ConfigAccess> absentRow = AccessesTo(b.configSince(mark), absent);
  EXPECT_EQ(absentRow, (std::vector<ConfigAccess>{R(absent + 0x02, 16, 0xFFFF), R(absent + 0x08, 32, 0xFFFFFFFF),
                                                   R(absent + 0x04, 8, 0xFF), W(absent + 0x04, 8, 0xFF),
                                                   R(absent + 0x04, 8, 0xFF)}));
  EXPECT_EQ(b.topology->rootPort->byte(0x1A), 0x10);  // the next row still ran
}

TEST(BridgePath, LastBridgeRowGetsTheTerminatorsBusAsSecondary) {
  PathBoard b;
  PciConfigWrite8(RootPort + 0x19, 0x0F);
  const BridgePathEntry path[] = {{0x00, 0x1C, 5, 0x8086, 0xA195, NoSettings}, {}};
  ProgramBridgePath(path);
  EXPECT_EQ(b.topology->rootPort->byte(0x19), 0x00);
  EXPECT_EQ(PciConfigRead16(Bridge), 0xFFFF);
}

// OR-ing is idempotent and bus registers are written only when they differ.
TEST(BridgePath, SecondWalkLeavesTheHardwareAsTheFirst) {
  PathBoard b;
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  auto snapshot = [&] {
    std::vector<uint8_t> bytes;
    for (const auto& m : b.topology->members()) {
      for (unsigned offset = 0; offset < 0x200; offset++) bytes.push_back(m.function->byte(offset));
    }
    return bytes;
  };
  auto afterOne = snapshot();
  size_t mark = b.mark();
  ProgramVideoBridgePath();
  EXPECT_EQ(snapshot(), afterOne);
  for (const ConfigAccess& w : WritesOnly(b.configSince(mark))) {
    uint32_t reg = w.address & 0xFFF;
    EXPECT_FALSE(reg >= 0x18 && reg <= 0x1A && (w.address & ~0xFFFu) != Graphics)
        << "bus-number write on the second walk";
  }
}

// Bit 15 of the host bridge's register 0x108 is set on every walk; the other bits stay.
TEST(BridgePath, HostRegisterGetsBit15AndKeepsTheRest) {
  for (uint16_t before : {0x0000, 0x0043, 0x7FFF, 0x8000, 0xA5A5}) {
    PathBoard b;
    b.topology->hostBridge->setByte(0x108, before & 0xFF);
    b.topology->hostBridge->setByte(0x109, before >> 8);
    ProgramVideoBridgePath();
    EXPECT_EQ(b.topology->hostBridge->word(0x108), before | 0x8000) << std::hex << before;
    ProgramVideoBridgePath();
    EXPECT_EQ(b.topology->hostBridge->word(0x108), before | 0x8000) << std::hex << before;
  }
}

// Without a register-access service (the module created the pointer table and slot 2 is still
// empty) the extended registers are skipped: no access to memory-mapped configuration, none at 0.
TEST(BridgePath, NoRegisterServiceSkipsTheExtendedRegisters) {
  PathBoard b({{"pointer_table", "absent"}, {"pointer_table.fill", "0"}});
  ASSERT_EQ(b->runEntryPoint(), EFI_SUCCESS);
  size_t mark = b.mark();
  BringUpVideo();
  for (const auto& e : b->trace().since(mark)) {
    bool memory = e.op == board::TraceOp::MemRead || e.op == board::TraceOp::MemWrite;
    EXPECT_FALSE(memory && (e.address < 0x1000 || IsEcam(e.address)))
        << "memory access at 0x" << std::hex << e.address;
  }
  EXPECT_EQ(b.topology->platform->word(0x108), 0x0000);
  EXPECT_EQ(b.topology->hostBridge->word(0x108), 0x0043);
  EXPECT_EQ(b.frameBufferBase(), 0x91000000u);
  EXPECT_TRUE(b.landsInVideo(0x91000000));
}

// The platform registers are written at 16 bits through the register-access service, 0x10C
// before 0x108, each read first so that a bring-up without a device can put it back, and the host
// register is read before it is written.
TEST(BridgePath, PlatformRegistersGoThroughMemoryMappedConfiguration) {
  PathBoard b;
  size_t mark = b.mark();
  BringUpVideo();
  std::vector<testsupport::Access> extended;
  for (const auto& a : testsupport::Accesses(b->trace().since(mark))) {
    bool memory = a.op == board::TraceOp::MemRead || a.op == board::TraceOp::MemWrite;
    if (memory && IsEcam(a.address)) extended.push_back(a);
  }
  using board::TraceOp;
  EXPECT_EQ(extended, (std::vector<testsupport::Access>{{TraceOp::MemRead, 16, 0xE1FE910C, 0x0000},
                                                      {TraceOp::MemWrite, 16, 0xE1FE910C, 0x04DA},
                                                      {TraceOp::MemRead, 16, 0xE1FE9108, 0x0000},
                                                      {TraceOp::MemWrite, 16, 0xE1FE9108, 0x0901},
                                                      {TraceOp::MemRead, 16, 0xE0000108, 0x0043},
                                                      {TraceOp::MemWrite, 16, 0xE0000108, 0x8043}}));
}

}  // namespace

namespace {

// Bridges that power on with other window registers than zero, QEMU's among them (I/O base 0xF0,
// memory base 0xFFF0: both windows closed) and a BAR0 that another agent left pointing elsewhere:
// the walk still opens exactly the windows the device needs, and the device is reached there.
// Before, the OR-merge kept 0xF000 and 0xFFF00000 as bases and both windows stayed closed.
TEST(BridgePath, WindowsOpenOverWhatTheDeviceNeedsWhateverTheRegistersHeld) {
  struct Case {
    const char* ioBase;
    const char* memoryBase;
    uint32_t bar0;
  } cases[] = {{"0", "0", 0}, {"0xF0", "0xFFF0", 0}, {"0x10", "0x0010", 0}, {"0xE0", "0xA000", 0x40000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ioBase) + " / " + c.memoryBase);
    PathBoard b({{"pci.bridge_io_base", c.ioBase}, {"pci.bridge_memory_base", c.memoryBase}});
    b.topology->graphics->setDword(0x10, c.bar0 | 0x08);
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    for (board::PciBridge* bridge : {static_cast<board::PciBridge*>(b.topology->rootPort),
                                     static_cast<board::PciBridge*>(b.topology->bridge)}) {
      EXPECT_EQ(bridge->ioBase(), 0xD000u);
      EXPECT_EQ(bridge->ioLimit(), 0xDFFFu);
      EXPECT_EQ(bridge->memoryBase(), 0x91000000u);
      EXPECT_EQ(bridge->memoryLimit(), 0x920FFFFFu);
    }
    EXPECT_EQ(b.topology->graphics->frameBufferBase(), 0x91000000u);
    EXPECT_TRUE(b.landsInVideo(0x91000000));
    EXPECT_TRUE(b.landsInRegisters(0x92000000));
    // A bus reset returns the bridges to the values they powered on with.
    b.topology->busReset();
    EXPECT_EQ(b.topology->rootPort->byte(0x1C) & 0xF0, std::stoul(c.ioBase, nullptr, 0) & 0xF0);
  }
}

}  // namespace

namespace {

// Byte by byte, what the module's last write to each register of a function put there.
std::map<uint32_t, uint8_t> LastWrittenBytes(const std::vector<ConfigAccess>& accesses, uint32_t function) {
  std::map<uint32_t, uint8_t> bytes;
  for (const ConfigAccess& a : accesses) {
    if (!a.write || (a.address & ~0xFFFu) != function) continue;
    for (unsigned i = 0; i < a.width / 8; i++) bytes[(a.address & 0xFFF) + i] = uint8_t(a.value >> (8 * i));
  }
  return bytes;
}

// The final state of the root port and the bridge as docs/integration.md gives it for a board with
// the device, judged from the last write to each register in the trace, after every way into the
// path: the bring-up, the checkpoint display's restore after a bus reset, the console's re-walk
// after one, the placement check moving the path (a board without the device: AbsentDevice.LastWriteToEachRegisterPutsBackWhatItHeld). Every register written ends at its documented value, whichever entry wrote it last.
TEST(BridgePath, EveryEntryLeavesTheDocumentedFinalState) {
  const std::map<uint32_t, uint8_t> root = {
      {0x19, 0x0F}, {0x1A, 0x10}, {0x1C, 0xD0}, {0x1D, 0xD0}, {0x20, 0x00}, {0x21, 0x91}, {0x22, 0x00},
      {0x23, 0x92}, {0x24, 0xF1}, {0x25, 0xFF}, {0x26, 0x01}, {0x27, 0x00}, {0x0C, 0x10}, {0x3C, 0x05},
      {0x3E, 0x18}, {0x04, 0x07}};
  std::map<uint32_t, uint8_t> bridge = root;
  bridge[0x18] = 0x0F;
  bridge[0x19] = 0x10;
  bridge[0x1C] = 0xD1;
  bridge[0x1D] = 0xD1;
  bridge[0x3C] = 0x07;
  for (uint32_t reg : {0x40u, 0x41u, 0x42u, 0x43u}) bridge[reg] = uint8_t(PciConfigUnlock >> (8 * (reg - 0x40)));
  for (uint32_t reg : {0xC4u, 0xC5u, 0xC6u, 0xC7u}) bridge[reg] = uint8_t(BoardSubsystemId >> (8 * (reg - 0xC4)));
  for (const char* entry : {"bring-up", "checkpoint after a bus reset", "re-walk after a bus reset",
                            "placement at 0x64000000"}) {
    SCOPED_TRACE(entry);
    std::string which = entry;
    const bool placed = which == "placement at 0x64000000";
    std::unique_ptr<PathBoard> board =
        placed ? std::make_unique<PathBoard>(std::initializer_list<std::pair<std::string, std::string>>{
                     {testsupport::PlacementSelectorKey, "0x40000000"}})
               : std::make_unique<PathBoard>();
    PathBoard& b = *board;
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    if (which == "checkpoint after a bus reset" || which == "re-walk after a bus reset") b.topology->busReset();
    if (which == "checkpoint after a bus reset") b->reportStatusCode(1, 0x03020000);
    if (which == "re-walk after a bus reset") ProgramVideoBridgePath();  // what the console runs
    if (placed) consoletest::LocateConsole(*b)->PutChar(0, 0, 0xF0, 'A');
    // The placement's memory window: 0x64000000-0x650FFFFF, the rest as the bring-up's.
    std::map<uint32_t, uint8_t> rootWanted = root, bridgeWanted = bridge;
    if (placed) {
      for (auto* wanted : {&rootWanted, &bridgeWanted}) {
        (*wanted)[0x21] = 0x64;
        (*wanted)[0x23] = 0x65;
      }
    }
    auto accesses = b.configSince(0);
    std::map<uint32_t, uint8_t> rootWritten = LastWrittenBytes(accesses, RootPort);
    std::map<uint32_t, uint8_t> bridgeWritten = LastWrittenBytes(accesses, Bridge);
    // The bring-up's walk sets the root port's primary bus only when it differs (it reads 0).
    EXPECT_EQ(rootWritten, rootWanted);
    EXPECT_EQ(bridgeWritten, bridgeWanted);
    // And the hardware holds it, read-only bits aside (the I/O type nibble reads 0).
    for (const auto& [reg, value] : rootWanted) EXPECT_EQ(b.topology->rootPort->byte(reg), value) << std::hex << reg;
  }
}

}  // namespace
