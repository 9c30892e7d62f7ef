// qelboard boot with --status actions and var.* settings, called in-process: what the report says
// about status codes, checkpoints and setup variables, and which command lines are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/BootReportTest.h"

namespace qel::test {
namespace {

using CheckpointReportTest = BootReportTest;

TEST_F(CheckpointReportTest, ListsEachCodeWithTheCheckpointItGave) {
  ASSERT_EQ(Boot({"--status", "1:0x03020000", "--status", "3:256", "--status", "0x2:0xAB"}), 0);
  nlohmann::json report = Report();
  // The deliveries among every code of the boot, found by the action that made each.
  nlohmann::json delivered = nlohmann::json::array();
  for (const nlohmann::json& code : report["status_codes"]) {
    if (code["action"].is_null()) continue;
    delivered.push_back({{"type", code["type"]}, {"value", code["value"]},
                         {"checkpoint", code["checkpoint"]}, {"action", code["action"]},
                         {"caller", code["caller"]}});
  }
  EXPECT_EQ(delivered, nlohmann::json::parse(R"([
      {"type": 1, "value": 50462720, "checkpoint": 16, "action": 0, "caller": null},
      {"type": 3, "value": 256, "checkpoint": null, "action": 1, "caller": null},
      {"type": 2, "value": 171, "checkpoint": 171, "action": 2, "caller": null}])"));
  EXPECT_EQ(report["checkpoint_bytes"], nlohmann::json::parse("[16, 171]"));
  EXPECT_EQ(report["port80"], nlohmann::json::parse("[16, 171]"));
  EXPECT_EQ(report["status_code_listeners"], 1);
  EXPECT_EQ(report["actions"][0]["checkpoint"], 16);
}

TEST_F(CheckpointReportTest, ReportsWhichSetupVariablesAreStored) {
  ASSERT_EQ(Boot({"--set", "var.IntelSetup=absent", "--set", "var.Setup.size=4000"}), 0);
  nlohmann::json variables = Report()["setup_variables"];
  EXPECT_EQ(variables["Setup"], nlohmann::json::parse(R"({"stored": true, "size": 4000})"));
  EXPECT_EQ(variables["QuorvinSetup"], nlohmann::json::parse(R"({"stored": true, "size": 82})"));
  EXPECT_EQ(variables["IntelSetup"], nlohmann::json::parse(R"({"stored": false, "size": null})"));
}

TEST_F(CheckpointReportTest, RefusesMalformedCodesAndVariableSettings) {
  // Several entries sit just past a limit: 0x100000000 needs a 33rd bit, 256 does not fit a byte,
  // and byte 3801 lies outside a variable cut to 100 bytes.
  const std::vector<std::vector<std::string>> refused = {
      {"--status", "1"},
      {"--status", "1:"},
      {"--status", "x:0x10"},
      {"--status", "1:0x100000000"},
      {"--status", "-1:5"},
      {"--set", "var.Setup.3803=1"},
      {"--set", "var.Setup.size=100", "--set", "var.Setup.3801=0"},
      {"--set", "var.IntelSetup.215=256"},
      {"--set", "var.QuorvinSetup.size=70000"},
      {"--set", "var.OtherSetup=absent"},
      {"--set", "var.Setup=gone"},
  };
  for (const auto& arguments : refused) {
    std::string line;
    for (const auto& a : arguments) line += a + " ";
    EXPECT_EQ(Boot(arguments), 2) << line;
  }
}

}  // namespace
}  // namespace qel::test
