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

}  // namespace
