// Chip enable on the modelled chip, booted the way the board boots: what its extended registers
// hold per revision, the VGA enable that an earlier agent already did, and a chip whose memory
// never reports ready.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "board/chip/GraphicsChip.h"
#include "support/BoardFixture.h"

using board::TraceOp;
using testsupport::Access;
using testsupport::Accesses;
using testsupport::MakeBoard;

namespace {

struct RevisionCase {
  const char* revision;
  uint8_t cra2, crb6;
  bool extras;
};

class ChipInitOnModel : public ::testing::TestWithParam<RevisionCase> {};

// The mode set afterwards changes CRA0 bits 4-6 and CRBB bits 4-7 only; the rest of the enable
// phase's registers stay as it left them.
TEST_P(ChipInitOnModel, BootLeavesTheExtendedRegistersOfTheRevision) {
  const RevisionCase& c = GetParam();
  auto b = MakeBoard({{"chip.revision", c.revision}});
  ASSERT_EQ(b->boot(), EFI_SUCCESS);
  auto* chip = b->component<board::GraphicsChip>();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->crtc(0x80), ExtendedCrtcUnlock);
  for (int index = 0x81; index <= 0x9D; index++) {
    if (index >= 0x8C && index <= 0x8E) continue;  // the mode's depth, rate and mode code
    EXPECT_EQ(chip->crtc(static_cast<uint8_t>(index)), 0x00) << "CR" << std::hex << index;
  }
  EXPECT_EQ(chip->crtc(0xA0), 0x7F);
  EXPECT_EQ(chip->crtc(0xA1), 0x04);
  EXPECT_EQ(chip->crtc(0xA2), c.cra2);
  EXPECT_EQ(chip->crtc(0xB6), c.crb6);
  EXPECT_EQ(chip->crtc(0xB7), 0x00);
  const std::pair<uint8_t, uint8_t> extras[] = {{0xBC, 0x40}, {0xBD, 0x38}, {0xBE, 0x3A},
                                                {0xBF, 0x38}, {0xCF, 0x70}, {0xB5, 0xA8}};
  for (const auto& [index, value] : extras) {
    EXPECT_EQ(chip->crtc(index), c.extras ? value : 0x00) << "CR" << std::hex << int(index);
  }
  EXPECT_EQ(chip->crtc(0xBB) & 0x0F, c.extras ? 0x03 : 0x00);
}

INSTANTIATE_TEST_SUITE_P(ChipInitOnModelPerRevision, ChipInitOnModel,
                         ::testing::Values(RevisionCase{"0x1F", 0x1C, 0x04, false},
                                           RevisionCase{"0x20", 0x1F, 0x24, false},
                                           RevisionCase{"0x40", 0x1F, 0x24, true},
                                           RevisionCase{"0x41", 0x1F, 0x24, false},
                                           RevisionCase{"0x50", 0x1F, 0x24, false}),
                         [](const auto& info) { return std::string("Revision") + (info.param.revision + 2); });

size_t WritesTo(const std::vector<Access>& accesses, uint16_t port, uint64_t value) {
  return std::count(accesses.begin(), accesses.end(), Access{TraceOp::IoWrite, 8, port, value});
}

TEST(ChipInitOnModelBoot, VgaDecodeIsEnabledOnlyWhenItIsOff) {
  for (bool alreadyOn : {false, true}) {
    auto b = MakeBoard({{"chip.vga_enabled", alreadyOn ? "1" : "0"}});
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    auto accesses = Accesses(b->trace().entries());
    size_t enableWrites = std::count_if(accesses.begin(), accesses.end(), [](const Access& a) {
      return a.op == TraceOp::IoWrite && a.address == 0x3C3;
    });
    EXPECT_EQ(enableWrites, alreadyOn ? 0u : 1u) << "already on " << alreadyOn;
    EXPECT_EQ(WritesTo(accesses, 0x3C2, 0xE3), alreadyOn ? 0u : 1u) << "already on " << alreadyOn;
    auto* chip = b->component<board::GraphicsChip>();
    EXPECT_TRUE(chip->vgaDecodeEnabled());
    EXPECT_EQ(chip->crtc(0x80), ExtendedCrtcUnlock);
    EXPECT_EQ(chip->crtc(0xB6), 0x24);
  }
}

// Whatever a cold chip does, the boot still sets its mode.
TEST(ChipInitOnModelBoot, ColdChipDoesNotHangTheBoot) {
  for (int running = 0; running < 2; running++) {
    auto b = MakeBoard({{"chip.memory_running", running ? "1" : "0"}});
    b->trace().setRecording(false);
    ASSERT_EQ(b->boot(), EFI_SUCCESS);
    EXPECT_EQ(b->component<board::GraphicsChip>()->crtc(0x00), 0xA3) << "running " << running;
  }
}

}  // namespace
