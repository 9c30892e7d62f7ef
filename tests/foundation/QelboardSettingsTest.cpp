#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

int RunQelboard(const std::string& arguments) {
  std::string command = std::string(QEL_QELBOARD_PATH) + " " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WEXITSTATUS(status);
}

TEST(QelboardSettings, BadSettingsExitWithStatusTwo) {
  for (const char* bad : {"--set no.such.key=1", "--set ppi.mp=sometimes", "--set pei.hob_space=-4",
                          "--set pei.hob_space=12abc", "--set acpi.decode=2", "--set pointer_table",
                          // Numbers larger than what they describe are refused, not cut down.
                          "--set pei.hob_space=0x100000000",
                          "--set pei.hob_space=30000000 --set pei.memory_discovered=1",
                          "--set pei.pool_space=100000000", "--set pei.install_ppi_status=0x100000000",
                          "--set cpu.aps=256", "--set cpu.aps=4294967295", "--set pcd.4294967319=1",
                          "--set pcd.99999999999999999999=1"}) {
    EXPECT_EQ(RunQelboard(std::string("boot ") + bad), 2) << bad;
  }
}

TEST(QelboardSettings, LargestSpacesAndProcessorCountBoot) {
  EXPECT_EQ(RunQelboard("boot --set pei.hob_space=8388608 --set pei.pool_space=16777216 "
                        "--set pei.memory_discovered=1 --set cpu.aps=255"),
            0);
}

TEST(QelboardSettings, ConfigFileTakesTheSameKeys) {
  std::string dir = ::testing::TempDir();
  std::ofstream(dir + "/config.json") << R"({"ppi.mp": "late", "pei.memory_discovered": 1,
                                            "pointer_table": "absent"})";
  ASSERT_EQ(RunQelboard("boot --config " + dir + "/config.json --report " + dir + "/r.json"), 0);
  nlohmann::json report = nlohmann::json::parse(std::ifstream(dir + "/r.json"));
  EXPECT_EQ(report["entry_status"], 0);
  EXPECT_TRUE(report["memory_discovered"].get<bool>());
  for (auto& ap : report["ap_mm7"]) EXPECT_EQ(ap, report["mm7"]);
  std::ofstream(dir + "/bad.json") << R"({"ppi.mp": 3.5})";
  EXPECT_EQ(RunQelboard("boot --config " + dir + "/bad.json"), 2);
  std::ofstream(dir + "/negative.json") << R"({"pcd.150": -1})";
  EXPECT_EQ(RunQelboard("boot --config " + dir + "/negative.json"), 2);
  // A 64-bit setting takes every JSON number up to 2^64-1, as it does on the command line.
  std::ofstream(dir + "/wide.json") << R"({"pcd.7": 18446744073709551615})";
  ASSERT_EQ(RunQelboard("boot --config " + dir + "/wide.json --report " + dir + "/wide.report.json"), 0);
  nlohmann::json wide = nlohmann::json::parse(std::ifstream(dir + "/wide.report.json"));
  EXPECT_EQ(wide["pcd"]["7"].get<uint64_t>(), 18446744073709551615u);
}

}  // namespace
