// The pci and video sections of the boot report and the --event actions, through qelboard itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

int RunQelboard(const std::string& arguments) {
  std::string command = std::string(QEL_QELBOARD_PATH) + " " + arguments + " >/dev/null 2>&1";
  return WEXITSTATUS(std::system(command.c_str()));
}

nlohmann::json BootReport(const std::string& arguments) {
  static int calls = 0;
  // One file per test and call: ctest may run the tests of this suite side by side.
  std::string path = ::testing::TempDir() + "/pci-report-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                     std::to_string(calls++) + ".json";
  std::remove(path.c_str());
  EXPECT_EQ(RunQelboard("boot --report " + path + " " + arguments), 0) << arguments;
  std::ifstream in(path);
  return in ? nlohmann::json::parse(in) : nlohmann::json::object();
}

TEST(PciTool, DefaultBootReportsTheProgrammedPath) {
  nlohmann::json r = BootReport("");
  ASSERT_TRUE(r.contains("pci"));
  const auto& pci = r["pci"];
  for (const char* name : {"root_port", "bridge", "graphics", "platform", "host_bridge"}) {
    EXPECT_TRUE(pci[name]["reachable"].get<bool>()) << name;
    EXPECT_EQ(pci[name]["header"].get<std::string>().size(), 512u) << name;
  }
  EXPECT_EQ(pci["graphics"]["location"], "10:00.0");
  EXPECT_EQ(pci["graphics"]["header"].get<std::string>().substr(0, 8), "031a0020");
  // BAR0 at 0x10, little-endian: 0x91000008
  EXPECT_EQ(pci["graphics"]["header"].get<std::string>().substr(0x10 * 2, 8), "08000091");
  EXPECT_EQ(pci["platform"]["registers"]["0x108"], "0x0901");
  EXPECT_EQ(pci["platform"]["registers"]["0x10C"], "0x04DA");
  EXPECT_EQ(pci["host_bridge"]["registers"]["0x108"], "0x8043");
  EXPECT_EQ(r["video"]["frame_buffer_base"], 0x91000000u);
  EXPECT_TRUE(r["video"]["reachable"].get<bool>());
}

// After memory discovery the adopted table has moved; a bus reset makes the next string re-walk the
// path, which needs the register-access service the table leads to. The walk reaches it through
// the moved table and the string is drawn.
TEST(PciTool, BusResetAfterMemoryDiscoveryRewalksThePathAndDraws) {
  nlohmann::json r = BootReport("--set pei.memory_discovered=1 --event bus-reset --print 0,0,0xF0,A");
  ASSERT_EQ(r["actions"].size(), 2u);
  EXPECT_EQ(r["actions"][1]["drawn"], 1);
  EXPECT_TRUE(r["pci"]["graphics"]["reachable"].get<bool>());
  EXPECT_EQ(r["pci"]["platform"]["registers"]["0x108"], "0x0901");
}

TEST(PciTool, EventsChangeWhatIsReachable) {
  nlohmann::json reset = BootReport("--event bus-reset");
  EXPECT_TRUE(reset["pci"]["root_port"]["reachable"].get<bool>());
  EXPECT_FALSE(reset["pci"]["bridge"]["reachable"].get<bool>());
  EXPECT_FALSE(reset["pci"]["graphics"]["reachable"].get<bool>());
  EXPECT_TRUE(reset["pci"]["graphics"]["answers_at"].is_null());
  EXPECT_EQ(reset["video"]["frame_buffer_base"], 0u);
  EXPECT_FALSE(reset["video"]["reachable"].get<bool>());

  // Renumbered, the device no longer answers configuration cycles at 10:00.0, but memory is
  // routed by the windows, which are still open.
  nlohmann::json renumbered = BootReport("--event renumber");
  EXPECT_FALSE(renumbered["pci"]["graphics"]["reachable"].get<bool>());
  EXPECT_EQ(renumbered["pci"]["graphics"]["answers_at"], "06:00.0");
  EXPECT_EQ(renumbered["pci"]["bridge"]["answers_at"], "05:00.0");
  EXPECT_TRUE(renumbered["video"]["reachable"].get<bool>());
  EXPECT_EQ(renumbered["actions"][0]["graphics_answers_at"], "06:00.0");

  // In command-line order: numbering after the reset makes the device answer at 06:00.0, but
  // the reset closed every window.
  nlohmann::json both = BootReport("--event bus-reset --event renumber");
  EXPECT_EQ(both["pci"]["graphics"]["answers_at"], "06:00.0");
  EXPECT_FALSE(both["video"]["reachable"].get<bool>());
}

TEST(PciTool, UnknownEventAndBadRevisionExitWithStatusTwo) {
  EXPECT_EQ(RunQelboard("boot --event power-cut"), 2);
  EXPECT_EQ(RunQelboard("boot --set chip.revision=256"), 2);
  EXPECT_EQ(RunQelboard("boot --set chip.revision=0x20"), 0);
}

}  // namespace
