// Register access primitives of the chip: indexed VGA files and the 64 KiB window.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/ChipRegisterAccess.h"
#include "chip/ModuleChipVgaStub.h"

using board::TraceOp;
using testsupport::Access;

namespace {

constexpr uint32_t kRegisterBase = 0x92000000;

class ChipAccess : public testsupport::ChipBoardTest {};

struct MaskCase {
  uint8_t stored;
  uint8_t mask;
  uint8_t expected;
};

TEST_F(ChipAccess, ReadIndexedRegisterReturnsOnlyTheMaskedBits) {
  const MaskCase cases[] = {
      {0xC5, 0x80, 0x80}, {0x45, 0x80, 0x00}, {0xC7, 0x03, 0x03},
      {0xC6, 0x03, 0x02}, {0xFC, 0x03, 0x00}, {0xA5, 0xFF, 0xA5},
  };
  for (const MaskCase& c : cases) {
    vga_.cr[0xD0] = c.stored;
    EXPECT_EQ(ReadIndexedRegister(VGA_CRTC_INDEX, 0xD0, c.mask), c.expected)
        << "stored 0x" << std::hex << int(c.stored) << " mask 0x" << int(c.mask);
  }
}

struct KeepCase {
  uint8_t old;
  uint8_t keep;
  uint8_t set;
  uint8_t written;
};

// The set bits are not masked by the keep mask: a caller's bits land as given.
TEST_F(ChipAccess, ModifyIndexedRegisterWritesKeptBitsOrSetBits) {
  const KeepCase cases[] = {
      {0xA5, 0x00, 0x3C, 0x3C},  // keep nothing: the set bits are the whole register
      {0xA5, 0xFF, 0x00, 0xA5},  // keep all: the value read goes back
      {0xA5, 0xE0, 0x1F, 0xBF},  // a 5-bit field below kept bits
      {0xF0, 0x0F, 0x81, 0x81},  // set bits inside the cleared part
      {0x0F, 0xF0, 0x01, 0x01},
  };
  for (const KeepCase& c : cases) {
    vga_.sr[0x01] = c.old;
    size_t mark = board_->trace().size();
    ModifyIndexedRegister(VGA_SEQUENCER_INDEX, 0x01, c.keep, c.set);
    EXPECT_EQ(Since(mark),
              (std::vector<Access>{{TraceOp::IoWrite, 8, 0x3C4, 0x01},
                                   {TraceOp::IoRead, 8, 0x3C5, c.old},
                                   {TraceOp::IoWrite, 8, 0x3C5, c.written}}))
        << "old 0x" << std::hex << int(c.old) << " keep 0x" << int(c.keep);
  }
}

TEST_F(ChipAccess, IndexedAccessesWriteTheIndexFirst) {
  size_t mark = board_->trace().size();
  WriteIndexedRegister(VGA_GRAPHICS_INDEX, 0x05, 0x40);
  ReadIndexedRegister(VGA_CRTC_INDEX, 0x13, 0xFF);
  EXPECT_EQ(Since(mark), (std::vector<Access>{{TraceOp::IoWrite, 8, 0x3CE, 0x05},
                                              {TraceOp::IoWrite, 8, 0x3CF, 0x40},
                                              {TraceOp::IoWrite, 8, 0x3D4, 0x13},
                                              {TraceOp::IoRead, 8, 0x3D5, 0x00}}));
  EXPECT_EQ(vga_.gr[0x05], 0x40);
}

struct WindowCase {
  uint32_t chipAddress;
  uint32_t page;
  uint32_t dataAddress;
};

// Page, then enable, then the data word, on every access: also when the page is already selected.
TEST_F(ChipAccess, EveryWindowedAccessSelectsPageAndEnableAgain) {
  const WindowCase cases[] = {
      {0x1E6E2070, 0x1E6E0000, kRegisterBase + 0x12070},
      {0x1E6E2074, 0x1E6E0000, kRegisterBase + 0x12074},  // same page as the one before
      {0x1E6EFFFC, 0x1E6E0000, kRegisterBase + 0x1FFFC},  // last word of the window
      {0x80000000, 0x80000000, kRegisterBase + 0x10000},
      {0x4000FFFC, 0x40000000, kRegisterBase + 0x1FFFC},
  };
  for (const WindowCase& c : cases) {
    size_t mark = board_->trace().size();
    WriteChipRegister(kRegisterBase, c.chipAddress, 0x12345678);
    UINT32 value = ReadChipRegister(kRegisterBase, c.chipAddress);
    auto accesses = Since(mark);
    ASSERT_EQ(accesses.size(), 6u);
    const std::vector<Access> selects = {{TraceOp::MemWrite, 32, kRegisterBase + 0xF004, c.page},
                                         {TraceOp::MemWrite, 32, kRegisterBase + 0xF000, 1}};
    EXPECT_EQ(std::vector<Access>(accesses.begin(), accesses.begin() + 2), selects);
    EXPECT_EQ(accesses[2], (Access{TraceOp::MemWrite, 32, c.dataAddress, 0x12345678}));
    EXPECT_EQ(std::vector<Access>(accesses.begin() + 3, accesses.begin() + 5), selects);
    EXPECT_EQ(accesses[5].op, TraceOp::MemRead);
    EXPECT_EQ(accesses[5].width, 32u);
    EXPECT_EQ(accesses[5].address, c.dataAddress);
    EXPECT_EQ(value, accesses[5].value);
  }
}

}  // namespace
