// The memory phase's give-up as the board records it: one error status code, its string data
// naming the wait, kept by the foundation for the report.
#include <gtest/gtest.h>

#include "coldboot/ColdBootSupport.h"

using namespace coldboot;

namespace {

TEST(ColdBootGiveUp, IsOneErrorStatusCodeWithTheWaitsName) {
  for (const char* revision : {"0x41", "0x0F"}) {
    Boot boot = BootWith({{"chip.revision", revision}, {"chip.memory_running", "0"}, {"chip.fault", "keys"}});
    int giveUps = 0;
    for (const auto& r : boot.board->pei().statusCodeReports().reports()) {
      if ((r.type & 0xFF) != 0x02) continue;
      giveUps++;
      EXPECT_EQ(r.type, 0x80000002u);
      EXPECT_EQ(r.value, 0x01030006u);
      EXPECT_EQ(r.text, std::optional<std::string>(std::string(revision) == "0x41" ? "system-control key"
                                                                                  : "early access key"));
    }
    EXPECT_EQ(giveUps, 1) << revision;
    EXPECT_FALSE(boot.mc().trained());
    EXPECT_TRUE(board::DecodeDisplay(*boot.chip).signal) << "the mode is set all the same";
    EXPECT_EQ(boot.board->entryStatus(), std::optional<EFI_STATUS>(EFI_SUCCESS));
  }
}

// A chip whose ready bit (CRD0 bit 6) never rises, cold in every class and warm: the ready wait
// gives up after its bound and the phase reports exactly one error code naming it. The memory
// itself started (the cold classes train it), and the mode is set all the same.
TEST(ColdBootGiveUp, ReadyBitThatNeverRisesIsReportedOnceByName) {
  const struct {
    const char* revision;
    bool cold;
  } cases[] = {{"0x41", true}, {"0x30", true}, {"0x0F", true}, {"0x41", false}};
  for (const auto& c : cases) {
    std::string what = std::string(c.revision) + (c.cold ? " cold" : " warm");
    Boot boot = BootWith({{"chip.revision", c.revision}, {"chip.memory_running", c.cold ? "0" : "1"},
                          {"chip.fault", "never-ready"}});
    std::vector<board::StatusCodeReport> errors;
    for (const auto& r : boot.board->pei().statusCodeReports().reports())
      if ((r.type & 0xFF) == 0x02) errors.push_back(r);
    ASSERT_EQ(errors.size(), 1u) << what;
    EXPECT_EQ(errors[0].type, 0x80000002u) << what;
    EXPECT_EQ(errors[0].value, 0x01030006u) << what;
    EXPECT_EQ(errors[0].text, std::optional<std::string>("chip ready")) << what;
    EXPECT_EQ(boot.gaveUp(), "chip ready") << what;
    if (c.cold) EXPECT_TRUE(boot.mc().trained()) << what;
    EXPECT_TRUE(board::DecodeDisplay(*boot.chip).signal) << what;
    EXPECT_EQ(boot.board->entryStatus(), std::optional<EFI_STATUS>(EFI_SUCCESS)) << what;
  }
}

}  // namespace
