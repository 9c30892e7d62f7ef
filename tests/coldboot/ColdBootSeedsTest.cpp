// Many drawn eyes: every class that calibrates ends trained on each, with the warm picture.
#include <gtest/gtest.h>

#include "coldboot/ColdBootSupport.h"

using namespace coldboot;

namespace {

class ColdBootSeeds : public ::testing::TestWithParam<uint64_t> {};

// The eye changes with the seed, so no exact delay is expected, only the controller's verdict and
// the picture.
TEST_P(ColdBootSeeds, Class40SetBTrainsOnTheDrawnEye) {
  // The two straps differ in bit 23 alone, so each eye is tried with that bit clear and set.
  for (const char* strap : {"0x01000000", "0x01800000"}) {
    Boot boot = BootWith({{"chip.memory_running", "0"}, {"chip.strap", strap},
                          {"dram.seed", std::to_string(GetParam())}});
    EXPECT_TRUE(boot.mc().trained()) << "strap " << strap;
    EXPECT_TRUE(SamePicture(boot.screen(), WarmScreen("0x41"))) << "strap " << strap;
  }
}

TEST_P(ColdBootSeeds, EarlyCalibrationTrainsOnTheDrawnEye) {
  Boot boot = BootWith({{"chip.revision", "0x10"}, {"chip.memory_running", "0"},
                        {"chip.early_calibration", "1"}, {"dram.seed", std::to_string(GetParam())}});
  EXPECT_TRUE(boot.mc().trained());
  EXPECT_EQ(boot.gaveUp(), "");
  EXPECT_TRUE(SamePicture(boot.screen(), WarmScreen("0x10")));
}

// The end of the range is excluded: seeds 1 to 32, each costing three cold boots across the two
// tests.
INSTANTIATE_TEST_SUITE_P(Seeds, ColdBootSeeds, ::testing::Range<uint64_t>(1, 33));

}  // namespace
