// Cold boots on chips that do not answer, engines that never finish or never pass, and eyes with
// no usable window: the memory phase ends in bounded board time, says what it gave up on, and the
// screen shows what the untrained memory holds.
#include <gtest/gtest.h>

#include "coldboot/ColdBootSupport.h"

using namespace coldboot;

namespace {

struct FaultCase {
  const char* name;
  Settings settings;
  const char* revision;
  const char* gaveUp;  // "" for none
  uint64_t maxExtraUs;  // board time beyond the warm boot
};

class ColdBootFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ColdBootFaults, EndInTimeUntrainedWithTheDamageOnScreen) {
  const FaultCase& c = GetParam();
  Settings settings = c.settings;
  settings.push_back({"chip.revision", c.revision});
  settings.push_back({"chip.memory_running", "0"});
  Boot boot = BootWith(settings);
  EXPECT_FALSE(boot.mc().trained());
  EXPECT_EQ(boot.gaveUp(), c.gaveUp);
  EXPECT_LE(boot.microseconds(), WarmMicroseconds(c.revision) + c.maxExtraUs);
  EXPECT_TRUE(board::DecodeDisplay(*boot.chip).signal) << "the mode is set all the same";
  EXPECT_FALSE(SamePicture(boot.screen(), WarmScreen(c.revision)));
  EXPECT_EQ(boot.board->entryStatus(), std::optional<EFI_STATUS>(EFI_SUCCESS));
}

const char* const NoWindow = R"({"class40": {"data_delay": {"windows": [[0, 0]]}},
                                 "early": {"delay": {"windows": [[200, 210]]}}})";

INSTANTIATE_TEST_SUITE_P(
    Faults, ColdBootFaults,
    ::testing::Values(
        FaultCase{"KeysClass40", {{"chip.fault", "keys"}, {"chip.strap", "0x01000000"}}, "0x41",
                  "system-control key", 100000},
        FaultCase{"KeysEarly", {{"chip.fault", "keys"}, {"chip.early_calibration", "1"}}, "0x10",
                  "early access key", 100000},
        FaultCase{"EngineStuckClass40", {{"chip.fault", "engine-stuck"}, {"chip.strap", "0x01000000"}},
                  "0x41", "test engine", 10000000},
        FaultCase{"EngineStuckEarly", {{"chip.fault", "engine-stuck"}, {"chip.early_calibration", "1"}},
                  "0x0F", "test engine", 10000000},
        FaultCase{"EngineFailsClass40", {{"chip.fault", "engine-fails"}, {"chip.strap", "0x01000000"}},
                  "0x41", "", 10000000},
        FaultCase{"EngineFailsEarly", {{"chip.fault", "engine-fails"}, {"chip.early_calibration", "1"}},
                  "0x10", "early delay calibration", 10000000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColdBootNoWindow, EveryCalibratingClassEndsUntrained) {
  EyeFile eye(NoWindow);
  for (const Settings& s : {Settings{{"chip.revision", "0x41"}, {"chip.strap", "0x01000000"}},
                            Settings{{"chip.revision", "0x10"}, {"chip.early_calibration", "1"}}}) {
    Settings settings = s;
    settings.push_back({"chip.memory_running", "0"});
    settings.push_back({"dram.eye", eye.path()});
    Boot boot = BootWith(settings);
    EXPECT_FALSE(boot.mc().trained()) << s[0].second;
    EXPECT_LE(boot.microseconds(), WarmMicroseconds(s[0].second) + 10000000) << s[0].second;
    EXPECT_FALSE(SamePicture(boot.screen(), WarmScreen(s[0].second))) << s[0].second;
  }
}

// A key that is never acknowledged is reported once, with the wait's name as its string data.
TEST(ColdBootNoWindow, GiveUpIsOneErrorStatusCode) {
  Boot boot = BootWith({{"chip.memory_running", "0"}, {"chip.fault", "keys"}});
  int giveUps = 0;
  for (const auto& r : boot.board->pei().statusCodeReports().reports()) {
    if ((r.type & 0xFF) == 0x02) {
      giveUps++;
      EXPECT_EQ(r.type, 0x80000002u);
      EXPECT_EQ(r.value, 0x01030006u);
      EXPECT_EQ(r.text, std::optional<std::string>("system-control key"));
    }
  }
  EXPECT_EQ(giveUps, 1);
}

}  // namespace
