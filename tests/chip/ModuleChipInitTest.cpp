// Chip enable per revision class, the memory-phase dispatch and the bounded ready wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/ChipInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "chip/ModuleChipVgaStub.h"

using board::TraceOp;
using testsupport::Access;

namespace {

constexpr uint8_t kMemoryRunningAndReady = 0xC0;

class ChipInit : public testsupport::ChipBoardTest {};

std::vector<Access> CrtcWrite(uint8_t index, uint8_t value) {
  return {{TraceOp::IoWrite, 8, 0x3D4, index}, {TraceOp::IoWrite, 8, 0x3D5, value}};
}

// The port accesses of the enable phase on a chip whose port 0x3C3 reads 0.
std::vector<Access> ExpectedEnable(const std::vector<std::pair<uint8_t, uint8_t>>& table) {
  std::vector<Access> list = {{TraceOp::IoRead, 8, 0x3C3, 0x00},
                              {TraceOp::IoWrite, 8, 0x3C3, 0x01},
                              {TraceOp::IoWrite, 8, 0x3C2, 0xE3}};
  auto append = [&](const std::vector<Access>& more) { list.insert(list.end(), more.begin(), more.end()); };
  append(CrtcWrite(0x80, ExtendedCrtcUnlock));
  for (int index = 0x81; index <= 0x9D; index++) append(CrtcWrite(static_cast<uint8_t>(index), 0));
  for (const auto& [index, value] : table) append(CrtcWrite(index, value));
  return list;
}

const std::vector<std::pair<uint8_t, uint8_t>> kEarlyTable = {
    {0xA0, 0x0F}, {0xA1, 0x04}, {0xA2, 0x1C}, {0xB6, 0x04}, {0xB7, 0x00}};
const std::vector<std::pair<uint8_t, uint8_t>> kLaterTable = {
    {0xA0, 0x0F}, {0xA1, 0x04}, {0xA2, 0x1F}, {0xB6, 0x24}, {0xB7, 0x00}};
const std::vector<std::pair<uint8_t, uint8_t>> kRevision40Extras = {
    {0xBC, 0x40}, {0xBD, 0x38}, {0xBE, 0x3A}, {0xBF, 0x38}, {0xCF, 0x70}, {0xB5, 0xA8}, {0xBB, 0x43}};

struct RevisionCase {
  uint8_t revision;
  bool earlyTable;
  bool extras;
  ChipMemoryClass memory;
};

class ChipInitRevision : public ChipInit, public ::testing::WithParamInterface<RevisionCase> {};

TEST_P(ChipInitRevision, EnablePhaseWritesTheTableOfTheClass) {
  const RevisionCase& c = GetParam();
  VideoDeviceContext context = Context(c.revision);
  size_t mark = board_->trace().size();
  InitializeChip(&context, CHIP_INIT_ENABLE);

  auto table = c.earlyTable ? kEarlyTable : kLaterTable;
  if (c.extras) table.insert(table.end(), kRevision40Extras.begin(), kRevision40Extras.end());
  EXPECT_EQ(Since(mark), ExpectedEnable(table));
  EXPECT_EQ(vga_.misc, 0xE3);
  EXPECT_EQ(vga_.cr[0x80], ExtendedCrtcUnlock);
  EXPECT_EQ(vga_.cr[0xA2], c.earlyTable ? 0x1C : 0x1F);
  EXPECT_EQ(vga_.cr[0xB6], c.earlyTable ? 0x04 : 0x24);
  EXPECT_EQ(vga_.cr[0xBB], c.extras ? 0x43 : 0x00);
}

// With the chip's memory running, every class only reads CRD0 (once for bit 7, then until bit 6);
// a revision without a memory class reads nothing.
TEST_P(ChipInitRevision, MemoryPhaseDispatchesByRevision) {
  const RevisionCase& c = GetParam();
  EXPECT_EQ(MemoryClassOf(c.revision), c.memory);

  VideoDeviceContext context = Context(c.revision);
  size_t mark = board_->trace().size();
  InitializeChip(&context, CHIP_INIT_MEMORY);
  std::vector<Access> expected;
  if (c.memory != CHIP_MEMORY_NONE) {
    for (int read = 0; read < 2; read++) {
      expected.push_back({TraceOp::IoWrite, 8, 0x3D4, 0xD0});
      expected.push_back({TraceOp::IoRead, 8, 0x3D5, kMemoryRunningAndReady});
    }
  }
  EXPECT_EQ(Since(mark), expected);
}

INSTANTIATE_TEST_SUITE_P(
    ChipInitPerRevision, ChipInitRevision,
    ::testing::Values(RevisionCase{0x00, true, false, CHIP_MEMORY_EARLY},
                      RevisionCase{0x1F, true, false, CHIP_MEMORY_EARLY},
                      RevisionCase{0x20, false, false, CHIP_MEMORY_CLASS20},
                      RevisionCase{0x3F, false, false, CHIP_MEMORY_CLASS20},
                      RevisionCase{0x40, false, true, CHIP_MEMORY_CLASS40},
                      RevisionCase{0x41, false, false, CHIP_MEMORY_CLASS40},
                      RevisionCase{0x4F, false, false, CHIP_MEMORY_CLASS40},
                      RevisionCase{0x50, false, false, CHIP_MEMORY_NONE},
                      RevisionCase{0xFF, false, false, CHIP_MEMORY_NONE}),
    [](const auto& info) {
      char name[16];
      std::snprintf(name, sizeof name, "Revision%02X", info.param.revision);
      return std::string(name);
    });

TEST_F(ChipInit, ChipAlreadyDecodingKeepsItsMiscellaneousOutput) {
  vga_.vgaEnable = 0x01;
  vga_.misc = 0x67;
  VideoDeviceContext context = Context(0x41);
  size_t mark = board_->trace().size();
  InitializeChip(&context, CHIP_INIT_ENABLE);
  auto accesses = Since(mark);
  EXPECT_EQ(accesses.front(), (Access{TraceOp::IoRead, 8, 0x3C3, 0x01}));
  EXPECT_TRUE(std::none_of(accesses.begin(), accesses.end(), [](const Access& a) {
    return a.op == TraceOp::IoWrite && (a.address == 0x3C3 || a.address == 0x3C2);
  }));
  EXPECT_EQ(vga_.misc, 0x67);
  EXPECT_EQ(vga_.cr[0x80], ExtendedCrtcUnlock);
  EXPECT_EQ(vga_.cr[0xB6], 0x24);
}

TEST_F(ChipInit, PhasesRunEnableFirstAndNothingForZero) {
  VideoDeviceContext context = Context(0x30);
  size_t mark = board_->trace().size();
  InitializeChip(&context, 0x00);
  EXPECT_EQ(board_->trace().size(), mark);

  InitializeChip(&context, CHIP_INIT_ENABLE | CHIP_INIT_MEMORY);
  auto accesses = Since(mark);
  auto enable = ExpectedEnable(kLaterTable);
  ASSERT_EQ(accesses.size(), enable.size() + 4);
  EXPECT_EQ(std::vector<Access>(accesses.begin(), accesses.begin() + enable.size()), enable);
  EXPECT_EQ(accesses.back(), (Access{TraceOp::IoRead, 8, 0x3D5, kMemoryRunningAndReady}));
}

// The ready wait ends at the first read that shows bit 6, whenever that comes. (A cold chip
// reaches the same wait after its DRAM start-up; the DRAM tests cover that.)
TEST_F(ChipInit, ReadyWaitEndsAtTheFirstReadyRead) {
  constexpr uint8_t status = 0x80;
  for (uint8_t revision : {0x10, 0x30, 0x41}) {
    vga_.crd0Reads = 0;
    vga_.crd0 = [](uint64_t n) { return static_cast<uint8_t>(n < 1000 ? status : status | 0x40); };
    VideoDeviceContext context = Context(revision);
    InitializeChip(&context, CHIP_INIT_MEMORY);
    EXPECT_EQ(vga_.crd0Reads, 1001u) << "revision " << int(revision) << " CRD0 " << int(status);
  }
}

// A chip that never sets its ready bit costs the ready wait's time bound (100 ms of board time,
// measured on the ACPI timer from the wait's first reading) and the boot goes on; the session then
// names the wait. One that answers on the last read before the first timer reading issues no
// timer read at all.
TEST_F(ChipInit, ReadyWaitGivesUpAfterItsTimeBound) {
  EnsureAcpiTimerBase();
  board_->trace().setRecording(false);
  vga_.crd0 = [](uint64_t) { return uint8_t{0x80}; };
  DramSession session;
  StartDramSession(&session, 0x92000000);
  uint64_t start = board_->clock().nanoseconds();
  EXPECT_FALSE(WaitForChipReady(&session));
  uint64_t spent = board_->clock().nanoseconds() - start;
  EXPECT_GE(spent, 100'000'000u);
  EXPECT_LT(spent, 103'000'000u);
  EXPECT_STREQ(session.GaveUp, "chip ready");

  // Once given up, a later wait reads nothing.
  vga_.crd0Reads = 0;
  EXPECT_FALSE(WaitForChipReady(&session));
  EXPECT_EQ(vga_.crd0Reads, 0u);

  board_->trace().setRecording(true);
  StartDramSession(&session, 0x92000000);
  vga_.crd0 = [](uint64_t n) { return static_cast<uint8_t>(n + 1 < DRAM_TIMER_STRIDE ? 0x80 : 0xC0); };
  size_t mark = board_->trace().size();
  EXPECT_TRUE(WaitForChipReady(&session));
  auto accesses = Since(mark);
  EXPECT_EQ(accesses.size(), 2u * DRAM_TIMER_STRIDE);
  EXPECT_TRUE(std::none_of(accesses.begin(), accesses.end(),
                           [](const Access& a) { return a.address == ACPI_TIMER_PORT; }));
  EXPECT_EQ(session.GaveUp, nullptr);
}

}  // namespace
