// Revision 0x41 booted cold on the modelled memory controller: both parameter sets, both memory
// clocks and every fitted size end trained, sized and showing the warm chip's picture.
#include <gtest/gtest.h>

#include "coldboot/ColdBootSupport.h"

using namespace coldboot;
namespace mc = board::mc;
namespace sc = board::sc;

namespace {

struct StrapSize {
  uint32_t strap;
  uint32_t megabytes;
};

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

class ColdBootClass40 : public ::testing::TestWithParam<StrapSize> {};

// Set B must leave delays that the modelled eye passes, found by running the test engine; set A
// must leave a fixed clock delay and no engine runs.
TEST_P(ColdBootClass40, TrainsSizesAndShowsTheWarmPicture) {
  const StrapSize& c = GetParam();
  const bool setB = (c.strap & sc::StrapParameterSetB) != 0;
  Boot boot = BootWith({{"chip.revision", "0x41"},
                        {"chip.memory_running", "0"},
                        {"chip.strap", Hex(c.strap)},
                        {"chip.dram_mb", std::to_string(c.megabytes)}});
  EXPECT_TRUE(boot.mc().trained());
  EXPECT_EQ(boot.gaveUp(), "");
  // The size code is also the index into the byte tables below: 512 MiB gives 2, so both sets
  // expect 0x71. The tables differ at code 0 alone, so only the 128 MiB cases tell the sets apart
  // here.
  uint32_t code = c.megabytes >= 1024 ? 3 : c.megabytes >= 512 ? 2 : c.megabytes >= 256 ? 1 : 0;
  const uint8_t setABytes[] = {0x2F, 0x45, 0x71, 0x99}, setBBytes[] = {0x45, 0x45, 0x71, 0x99};
  EXPECT_EQ(boot.mcRegister(mc::Config) & 3, code);
  EXPECT_EQ(boot.mcRegister(mc::TimingB) & 0xFF, setB ? setBBytes[code] : setABytes[code]);
  EXPECT_EQ(boot.scRegister(sc::Handshake), 0xC0u);
  EXPECT_EQ(boot.scRegister(sc::MemoryClock), (c.strap & sc::StrapClockChoice) ? 0x930023E0u : 0x93002400u);
  const board::DramEye& eye = boot.mc().eye();
  if (setB) {
    uint32_t dataDelay = boot.mcRegister(mc::DataDelay), clockDelay = boot.mcRegister(mc::ClockDelay);
    // The shift keeps bits 8 to 31, so the upper half must be zero too: 0x2020 passes, 0x20202020
    // does not.
    EXPECT_EQ(dataDelay >> 8, dataDelay & 0xFF) << "one byte repeated";
    EXPECT_TRUE(eye.class40DataDelay[0].solid(dataDelay & 0xFF));
    // The delay checked against the eye sits in the second byte; the low byte stays 6, the value
    // set A leaves in the whole register.
    EXPECT_TRUE(eye.class40ClockDelay.solid(clockDelay >> 8 & 0xFF));
    EXPECT_EQ(clockDelay & 0xFF, 6u);
    EXPECT_GT(boot.mc().engine().runs().size(), 64u);
  } else {
    EXPECT_EQ(boot.mcRegister(mc::ClockDelay), 6u);
    EXPECT_EQ(boot.mc().engine().runs().size(), 0u) << "set A runs no sweep";
  }
  EXPECT_TRUE(boot.chip->unmodelled().entries().empty());
  // WarmScreen is keyed by revision alone, so neither the strap nor the memory size may change the
  // picture.
  EXPECT_TRUE(SamePicture(boot.screen(), WarmScreen("0x41")));
}

std::vector<StrapSize> StrapsAndSizes() {
  std::vector<StrapSize> cases;
  for (uint32_t strap : {0u, 0x00800000u, 0x01000000u, 0x01800000u}) {
    for (uint32_t megabytes : {128u, 256u, 512u, 1024u}) cases.push_back({strap, megabytes});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(StrapsAndSizes, ColdBootClass40, ::testing::ValuesIn(StrapsAndSizes()),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in these names and
                           // needs each one unique, hence strap plus size: Strap01000000_512MiB.
                           return "Strap" + Hex(info.param.strap).substr(2) + "_" +
                                  std::to_string(info.param.megabytes) + "MiB";
                         });

TEST(ColdBootClass40Sweeps, FailedInterfaceStartsAreRetried) {
  // The two boots differ only in the injected failures, so comparing their counts shows that three
  // failures cost exactly three more starts, whatever a plain boot needs. Neither sets a revision,
  // so the 0x41 picture fits only while that is the board's default.
  Boot boot = BootWith({{"chip.memory_running", "0"}, {"chip.strap", "0x01000000"},
                        {"dram.interface_failures", "3"}});
  Boot plain = BootWith({{"chip.memory_running", "0"}, {"chip.strap", "0x01000000"}});
  EXPECT_TRUE(boot.mc().trained());
  EXPECT_EQ(boot.mc().interfaceStarts(), plain.mc().interfaceStarts() + 3);
  EXPECT_TRUE(SamePicture(boot.screen(), WarmScreen("0x41")));
}

}  // namespace
