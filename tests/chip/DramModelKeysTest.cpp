// The memory controller's and system control's keys, the strap, and the accesses to registers no
// model implements: driven register by register, without the module.
#include <gtest/gtest.h>

#include "chip/DramModelSupport.h"
#include "support/BoardFixture.h"

using namespace drammodel;
namespace mc = board::mc;
namespace sc = board::sc;

namespace {

// Revision 0x0F is an early one, where either of two keys opens the memory controller's block.
// Each key has its own register and its own acknowledgement.
TEST(DramModelKeys, EarlyAccessKeyReadsBackAndOpensTheBlock) {
  DramChip p(Cold(0x0F));
  EXPECT_EQ(p.mc(mc::EarlyAccess), 0u);
  p.mc(0x108, 0x1234);
  EXPECT_EQ(p.mc(0x108), 0u) << "closed before any key";
  // One bit off the right key, which must count as no key at all.
  p.mc(mc::EarlyAccess, EarlyAccessKey ^ 0x01);
  EXPECT_EQ(p.mc(mc::EarlyAccess), 0u);
  p.mc(mc::EarlyAccess, EarlyAccessKey);
  EXPECT_EQ(p.mc(mc::EarlyAccess), uint32_t{EarlyAccessKey}) << "8-bit key, read back";
  EXPECT_EQ(p.mc(mc::Protection), 0u) << "the memory-controller key is a separate acknowledgement";
  // The early key by itself lets these writes through, since the other key has not been written
  // yet.
  p.mc(0x108, 0x1234);
  p.mc(mc::PhyControl, 0x4A21);
  EXPECT_EQ(p.mc(0x108), 0x1234u);
  EXPECT_EQ(p.mc(mc::PhyControl), 0x4A21u);
  // The early table's key at MC 0x00 is the memory-controller key.
  p.mc(mc::Protection, MemoryControllerKey);
  EXPECT_EQ(p.mc(mc::Protection), 1u);
  // A wrong word in MC 0x100 takes the early key back; the block stays open by the other key.
  p.mc(mc::EarlyAccess, 0);
  EXPECT_EQ(p.mc(mc::EarlyAccess), 0u);
  p.mc(0x108, 0x55);
  EXPECT_EQ(p.mc(0x108), 0x55u);
}

TEST(DramModelKeys, LaterRevisionsHaveNoEarlyAccessKey) {
  DramChip p(Cold(0x41));
  p.mc(mc::EarlyAccess, EarlyAccessKey);
  EXPECT_EQ(p.mc(mc::EarlyAccess), 0u);
  const auto& entries = p.chip().unmodelled().entries();
  ASSERT_EQ(entries.size(), 1u);
  // The log holds addresses as the chip sees them, block base plus register offset. The write and
  // the read share one entry with separate counts.
  EXPECT_EQ(entries[0].address, Mc + mc::EarlyAccess);
  EXPECT_EQ(entries[0].writes, 1u);
  EXPECT_EQ(entries[0].reads, 1u);
}

TEST(DramModelKeys, AChipThatNeverAcknowledgesKeepsEveryBlockClosed) {
  for (uint8_t revision : {0x0F, 0x30, 0x41}) {
    board::GraphicsChipConfig config = Cold(revision);
    // Keys are written as usual below but never take effect, so later register writes must be
    // dropped and read back as 0.
    config.memory.ignoreKeys = true;
    DramChip p(config);
    p.sc(sc::Protection, SystemControlKey);
    p.mc(mc::Protection, MemoryControllerKey);
    // Later revisions do not have this register; touching it there would merely be counted as an
    // unmodelled access.
    if (revision < 0x20) p.mc(mc::EarlyAccess, EarlyAccessKey);
    EXPECT_EQ(p.sc(sc::Protection), 0u);
    EXPECT_EQ(p.mc(mc::Protection), 0u);
    if (revision < 0x20) EXPECT_EQ(p.mc(mc::EarlyAccess), 0u);
    p.sc(sc::Handshake, 0xC0);
    p.mc(mc::Config, 0x303);
    EXPECT_EQ(p.sc(sc::Handshake), 0u);
    EXPECT_EQ(p.mc(mc::Config), 0u);
    EXPECT_EQ(p.chip().crtc(0xD0), 0x00);
  }
}

TEST(DramModelKeys, StrapReadsTheBoardsPinsAndIgnoresWrites) {
  DramChip p(Cold(0x41, 0x01800000));
  // Read before any key is written, so the strap is readable while the block is closed.
  EXPECT_EQ(p.sc(sc::Strap), 0x01800000u);
  // The keys come first so that the write below is ignored because of the register itself, not
  // because the block is shut.
  p.openKeys();
  p.sc(sc::Strap, 0xFFFFFFFF);
  EXPECT_EQ(p.sc(sc::Strap), 0x01800000u);
  EXPECT_TRUE(p.chip().unmodelled().entries().empty()) << "the strap is a modelled register";
}

// The typo the count exists for: a register next to a real one, read and written.
TEST(DramModelKeys, UnmodelledRegistersReadZeroAndAreCountedByAddress) {
  DramChip p(Cold(0x10));
  // With the block open, a zero read back can only mean that nothing implements the register.
  p.openKeys();
  p.mc(0x2C8, 0x00631E0E);  // a revision-0x40 register, not on an early chip
  EXPECT_EQ(p.mc(0x2C8), 0u);
  EXPECT_EQ(p.mc(0x2C8), 0u);
  p.sc(0x74, 1);
  p.mc(mc::DelayWord, 0x1C1C1C1C);  // modelled: not counted
  EXPECT_EQ(p.mc(mc::DelayWord), 0x1C1C1C1Cu);
  const auto& entries = p.chip().unmodelled().entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].address, Mc + 0x2C8);
  EXPECT_EQ(entries[0].reads, 2u);
  EXPECT_EQ(entries[0].writes, 1u);
  EXPECT_EQ(entries[1].address, Sc + 0x74);
  // One write and two reads of MC 0x2C8 plus one write of SC 0x74 make 4. The DelayWord accesses
  // add nothing.
  EXPECT_EQ(p.chip().unmodelled().total(), 4u);
}

TEST(DramModelKeys, BoardSettingsReachTheController) {
  // Follows settings given as text through the board and the chip to the controller's
  // configuration. Revision 0x0F selects the early class, and a non-zero seed is named in the
  // eye's source.
  auto b = testsupport::MakeBoard({{"chip.memory_running", "0"},
                                   {"chip.revision", "0x0F"},
                                   {"chip.strap", "0x01000000"},
                                   {"chip.early_calibration", "1"},
                                   {"chip.fault", "engine-stuck"},
                                   {"dram.interface_failures", "3"},
                                   {"dram.seed", "7"}});
  auto& controller = b->component<board::GraphicsChip>()->memoryController();
  EXPECT_EQ(controller.config().strap, 0x01000000u);
  EXPECT_TRUE(controller.config().earlyCalibration);
  EXPECT_EQ(controller.config().engineFault, board::EngineFault::Stuck);
  EXPECT_EQ(controller.config().interfaceFailures, 3u);
  EXPECT_EQ(controller.eye().source, "seed 7");
  EXPECT_EQ(controller.dramClass(), board::DramClass::Early);

  board::BoardSettings s;
  // A fault name outside the known ones is refused as soon as it is set.
  EXPECT_THROW(s.set("chip.fault", "sometimes"), board::SettingsError);
  // This is 2 to the power 32, one more than a 32-bit strap can hold. Setting it succeeds; the
  // range is checked when the board is built, so the exception is expected there.
  s.set("chip.strap", "0x100000000");
  EXPECT_THROW(board::VirtualBoard{s}, board::SettingsError);
}

}  // namespace
