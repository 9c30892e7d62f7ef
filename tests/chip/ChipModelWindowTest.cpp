// The chip's side of the register BAR: the 64 KiB window onto its address space, the key-guarded
// register blocks, the DRAM with its aliasing, and the handshake bits in CRD0.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "board/pci/AspeedTopology.h"
#include "chip/ChipModelSupport.h"
#include "support/BoardFixture.h"

using board::GraphicsChip;
using chipmodel::ChipPorts;

namespace {

constexpr uint32_t Sc = GraphicsChip::SystemControlBase;
constexpr uint32_t Mc = GraphicsChip::MemoryControllerBase;

TEST(ChipModelWindow, PageAndOffsetFormTheChipAddress) {
  ChipPorts p;
  GraphicsChip& chip = p.chip();
  // The last word of a page sits at the last word of the BAR.
  p.writeChip(0x8123FFFC, 0xCAFEF00D);
  EXPECT_EQ(chip.chipRead(0x8123FFFC), 0xCAFEF00Du);
  EXPECT_EQ(chip.registerRead(0x1FFFC, 4), 0xCAFEF00Du);
  EXPECT_EQ(chip.registerRead(0xF004, 4), 0x81230000u);
  EXPECT_EQ(chip.registerRead(0xF000, 4), 1u);
  // Byte and halfword accesses reach the lanes of the same word.
  EXPECT_EQ(chip.registerRead(0x1FFFE, 2), 0xCAFEu);
  chip.registerWrite(0x1FFFD, 1, 0x5A);
  EXPECT_EQ(chip.chipRead(0x8123FFFC), 0xCAFE5A0Du);
  // A word that runs past the end of the BAR keeps its bytes inside it only.
  chip.registerWrite(0x1FFFE, 4, 0x11223344);
  EXPECT_EQ(chip.chipRead(0x8123FFFC), 0x33445A0Du);
  EXPECT_EQ(chip.registerRead(0x1FFFE, 4), 0xFFFF3344u);
  // The page register keeps only address bits 16-31, so the data offset alone picks the word.
  chip.registerWrite(0xF004, 4, 0x8123FFFF);
  EXPECT_EQ(chip.registerRead(0xF004, 4), 0x81230000u);
}

TEST(ChipModelWindow, DisabledWindowReachesNothing) {
  ChipPorts p;
  GraphicsChip& chip = p.chip();
  p.writeChip(0x80000010, 0x12345678);
  chip.registerWrite(0xF000, 4, 0);
  EXPECT_EQ(chip.registerRead(0x10010, 4), 0u);
  chip.registerWrite(0x10010, 4, 0xFFFFFFFF);
  EXPECT_EQ(chip.chipRead(0x80000010), 0x12345678u);
  // Outside the window and its two registers the BAR holds nothing.
  chip.registerWrite(0x0100, 4, 0xFFFFFFFF);
  EXPECT_EQ(chip.registerRead(0x0100, 4), 0u);
  EXPECT_EQ(chip.registerRead(0xF008, 4), 0u);
}

struct BlockCase {
  const char* name;
  uint32_t base;
  uint32_t key;
};

class ChipModelKeyedBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ChipModelKeyedBlock, IgnoresWritesUntilItsKeyIsAccepted) {
  const BlockCase& c = GetParam();
  ChipPorts p;
  EXPECT_EQ(p.readChip(c.base), 0u);
  uint32_t powerOn = p.readChip(c.base + 0x08);
  p.writeChip(c.base + 0x08, 0x73);
  EXPECT_EQ(p.readChip(c.base + 0x08), powerOn) << "written while locked";
  p.writeChip(c.base, c.key ^ 1);
  EXPECT_EQ(p.readChip(c.base), 0u);
  p.writeChip(c.base, c.key);
  EXPECT_EQ(p.readChip(c.base), 1u);
  p.writeChip(c.base + 0x08, 0x73);
  p.writeChip(c.base + 0x0C, 0xA5A5A5A5);
  EXPECT_EQ(p.readChip(c.base + 0x08), 0x73u);
  EXPECT_EQ(p.readChip(c.base + 0x0C), 0xA5A5A5A5u);
  // Any other value closes the block again; what it holds stays readable.
  p.writeChip(c.base, 0);
  EXPECT_EQ(p.readChip(c.base), 0u);
  p.writeChip(c.base + 0x08, 0xFFFFFFFF);
  EXPECT_EQ(p.readChip(c.base + 0x08), 0x73u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ChipModelKeyedBlock,
                         ::testing::Values(BlockCase{"SystemControl", Sc, SystemControlKey},
                                           BlockCase{"MemoryController", Mc, MemoryControllerKey}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChipModelKeyedBlock, KeysDoNotOpenTheOtherBlock) {
  ChipPorts p;
  p.writeChip(Sc, MemoryControllerKey);
  p.writeChip(Mc, SystemControlKey);
  EXPECT_EQ(p.readChip(Sc), 0u);
  EXPECT_EQ(p.readChip(Mc), 0u);
}

// Probes written from the highest address down, as a size detection does: a smaller memory's
// wrap lets the lower probes overwrite the higher ones.
TEST(ChipModelDram, AliasesByItsSize) {
  struct Case {
    uint32_t megabytes;
    uint32_t at512, at256, at128;
  };
  for (const Case& c : {Case{256, 0x1D1E1F10, 0x1D1E1F10, 0x292A2B2C},
                        Case{512, 0x1D1E1F10, 0x35363738, 0x292A2B2C},
                        Case{1024, 0x41424344, 0x35363738, 0x292A2B2C},
                        Case{64, 0x1D1E1F10, 0x1D1E1F10, 0x1D1E1F10}}) {
    ChipPorts p(board::GraphicsChipConfig{.memory = {.revision = 0x41, .dramBytes = uint64_t{c.megabytes} << 20}});
    p.writeChip(0xA0100000, 0x41424344);
    p.writeChip(0x90100000, 0x35363738);
    p.writeChip(0x88100000, 0x292A2B2C);
    p.writeChip(0x80100000, 0x1D1E1F10);
    EXPECT_EQ(p.readChip(0xA0100000), c.at512) << c.megabytes << " MiB";
    EXPECT_EQ(p.readChip(0x90100000), c.at256) << c.megabytes << " MiB";
    EXPECT_EQ(p.readChip(0x88100000), c.at128) << c.megabytes << " MiB";
    EXPECT_EQ(p.readChip(0x80100000), 0x1D1E1F10u);
  }
}

TEST(ChipModelDram, FrameBufferApertureIsTheSameMemory) {
  for (uint8_t revision : {0x41, 0x30}) {
    ChipPorts p(board::GraphicsChipConfig{.memory = {.revision = revision, .dramBytes = uint64_t{8} << 20}});
    GraphicsChip& chip = p.chip();
    uint32_t base = chip.dramBase();
    EXPECT_EQ(base, revision >= 0x40 ? 0x80000000u : 0x40000000u);
    chip.frameBufferWrite(0x10, 4, 0x00FF8040);
    EXPECT_EQ(p.readChip(base + 0x10), 0x00FF8040u);
    EXPECT_EQ(p.readChip(base + (8u << 20) + 0x10), 0x00FF8040u) << "8 MiB aliases";
    EXPECT_EQ(chip.frameBufferRead(0x10 + (8u << 20), 4), 0x00FF8040u) << "16 MiB aperture on 8 MiB";
    chip.frameBufferWrite(0x21, 2, 0xBEEF);
    EXPECT_EQ(chip.frameBufferRead(0x20, 4), 0x00BEEF00u);
    // Chip addresses that decode to nothing.
    p.writeChip(0x10000000, 0xFFFFFFFF);
    EXPECT_EQ(p.readChip(0x10000000), 0u);
    EXPECT_EQ(p.readChip(base - 4), 0u);
  }
}

// CRD0 reports the handshake byte that the memory's starter leaves in the scratch register:
// SC 0x40 on the chips from revision 0x10 on, MC 0x140 below.
TEST(ChipModelReady, Crd0FollowsTheHandshakeRegister) {
  struct Case {
    uint8_t revision;
    uint32_t block, key, offset;
  };
  for (const Case& c : {Case{0x41, Sc, SystemControlKey, 0x40}, Case{0x20, Sc, SystemControlKey, 0x40},
                        Case{0x10, Sc, SystemControlKey, 0x40}, Case{0x0F, Mc, MemoryControllerKey, 0x140}}) {
    ChipPorts running(board::GraphicsChipConfig{.memory = {.revision = c.revision}});
    EXPECT_EQ(running.chip().crtc(0xD0), 0xC0) << std::hex << int(c.revision);
    EXPECT_EQ(running.readChip(c.block + c.offset), 0xC0u);

    ChipPorts cold(board::GraphicsChipConfig{.memory = {.revision = c.revision, .memoryRunning = false}});
    EXPECT_EQ(cold.chip().crtc(0xD0), 0x00);
    cold.writeChip(c.block + c.offset, 0xC0);  // locked: nothing happens
    EXPECT_EQ(cold.chip().crtc(0xD0), 0x00);
    cold.writeChip(c.block, c.key);
    cold.writeChip(c.block + c.offset, 0x41);
    EXPECT_EQ(cold.chip().crtc(0xD0), 0x41);
    cold.writeChip(c.block + c.offset, 0xC0);
    EXPECT_EQ(cold.chip().crtc(0xD0), 0xC0);
  }
}

TEST(ChipModelAssembly, SettingsReachTheChipBehindTheGraphicsFunction) {
  auto b = testsupport::MakeBoard({{"chip.memory_running", "0"},
                                   {"chip.dram_mb", "256"},
                                   {"chip.revision", "0x40"},
                                   {"chip.vga_enabled", "1"}});
  auto* chip = b->component<GraphicsChip>();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(b->component<board::AspeedTopology>()->graphics->decodeTarget(), chip);
  EXPECT_EQ(chip->revision(), 0x40);
  EXPECT_EQ(chip->crtc(0xD0), 0x00);
  EXPECT_EQ(chip->dram().size(), 256u << 20);
  EXPECT_TRUE(chip->vgaDecodeEnabled());
  EXPECT_EQ(chip->miscOutput(), 0x67);

  auto defaults = testsupport::MakeBoard();
  chip = defaults->component<GraphicsChip>();
  EXPECT_EQ(chip->crtc(0xD0), 0xC0);
  EXPECT_EQ(chip->dram().size(), 64u << 20);
  EXPECT_FALSE(chip->vgaDecodeEnabled());

  board::BoardSettings settings;
  EXPECT_THROW(settings.set("chip.dram_mb", "100"), board::SettingsError);
}

}  // namespace
