// qelboard boot, called in-process, as a bring-up engineer reads it: the report's status_codes
// (every code of the boot and the actions), its log and its graphics hand-off beside the scanout,
// and --log, which prints the lines to standard error as they arrive.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "support/BootReportTest.h"

namespace qel::test {
namespace {

const std::string ModuleGuid = "6CEC4D73-B2D6-496E-9C0E-4784AFBF3C1A";

using BringUpReportTest = BootReportTest;

bool HasLine(const nlohmann::json& log, const std::string& line) {
  for (const auto& l : log) {
    if (l == line) return true;
  }
  return false;
}

// The failures a new board shows first: each names itself in the log and, where the module
// reports an error, in status_codes as an error code from this module with its string data.
TEST_F(BringUpReportTest, FailuresAreNamedInTheLogAndTheStatusCodes) {
  struct Expected {
    uint32_t value;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    std::vector<std::string> lines;
    std::vector<Expected> errors;  // in order, every error code of the boot
    bool handoff;
  } cases[] = {
      {"keys never acknowledged",
       {"chip.memory_running=0", "chip.fault=keys"},
       {"memory: cold start", "memory: gave up waiting for system-control key (error 80000002/01030006)"},
       {{0x01030006, "system-control key"}},
       true},
      {"a revision-0x40 engine that fails every run",
       {"chip.revision=0x40", "chip.memory_running=0", "chip.strap=0x01000000", "chip.fault=engine-fails"},
       {"memory: data-delay sweep found no passing setting (error 80000002/01030005)",
        "memory: clock-delay sweep found no passing setting (error 80000002/01030005)"},
       {{0x01030005, "data-delay sweep"}, {0x01030005, "clock-delay sweep"}},
       true},
      {"no graphics function behind the root port",
       {"pci.graphics=absent"},
       {"video: no graphics device 1A03:2000 at 10:00.0 behind root port 00:1C.5, nothing answers at 10:00.0"},
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments;
    for (const std::string& s : c.settings) arguments.insert(arguments.end(), {"--set", s});
    ASSERT_EQ(Boot(arguments), 0);
    nlohmann::json report = Report();
    EXPECT_EQ(report["entry_status"], 0) << "the boot goes on";
    if (QEL_LOG_LEVEL > 0) {
      for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(report["log"], line)) << line;
    }
    std::vector<nlohmann::json> errors;
    for (const auto& code : report["status_codes"]) {
      if ((code["type"].get<uint32_t>() & 0xFF) == 2) errors.push_back(code);
    }
    ASSERT_EQ(errors.size(), c.errors.size());
    for (size_t i = 0; i < errors.size(); i++) {
      EXPECT_EQ(errors[i]["type"], 0x80000002u) << "EFI_ERROR_CODE | EFI_ERROR_MAJOR";
      EXPECT_EQ(errors[i]["value"], c.errors[i].value);
      EXPECT_EQ(errors[i]["text"], c.errors[i].text);
      EXPECT_EQ(errors[i]["caller"], ModuleGuid);
      EXPECT_EQ(errors[i]["data_type"], "92D11080-496F-4D95-BE7E-037488382B0A");
    }
    EXPECT_EQ(report["graphics"]["info_hob"].is_null(), !c.handoff);
    EXPECT_EQ(report["graphics"]["ppi"].is_null(), !c.handoff);
  }
}

// Without the device the log says where the walk stopped and whether anything answered there,
// whole (a line the buffer cut would lose its end), and nothing is handed off.
TEST_F(BringUpReportTest, NoDeviceSaysWhereTheWalkStopped) {
  if (QEL_LOG_LEVEL == 0) GTEST_SKIP() << "the log is compiled out";
  const std::string prefix = "video: no graphics device 1A03:2000 at 10:00.0 behind root port 00:1C.5, ";
  struct Case {
    const char* setting;
    const char* reason;
  } cases[] = {
      {"pci.root_port=absent", "nothing answers at 00:1C.5"},
      {"pci.root_port=endpoint", "00:1C.5 is not a PCI bridge"},
      {"pci.graphics=unplugged", "nothing answers at 0F:00.0"},
      {"pci.graphics=vga", "0F:00.0 is not a PCI bridge"},
      {"pci.graphics=absent", "nothing answers at 10:00.0"},
      {"pci.graphics=testdev", "10:00.0 answers with other IDs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ASSERT_EQ(Boot({"--set", c.setting}), 0);
    nlohmann::json report = Report();
    // A stranger on the path is logged before the walk gives up; the device line follows.
    std::string said;
    for (const auto& line : report["log"]) {
      if (line.get<std::string>().rfind("video: ", 0) == 0) {
        said = line;
        break;
      }
    }
    EXPECT_EQ(said, prefix + c.reason);
    EXPECT_TRUE(report["graphics"]["info_hob"].is_null());
    EXPECT_TRUE(report["graphics"]["ppi"].is_null());
  }
}

// Another module resets or renumbers the path: once the module has put it back (here for a
// checkpoint), the hand-off and the PPI still say where the picture is.
TEST_F(BringUpReportTest, HandoffAgreesWithTheScanoutAfterPathEvents) {
  const std::vector<std::vector<std::string>> runs = {
      {},
      {"--event", "bus-reset", "--status", "1:0x03020000"},
      {"--event", "renumber", "--status", "1:0x03020000"},
      {"--event", "renumber", "--event", "bus-reset", "--print", "0,0,0xF0,x"},
  };
  for (const auto& actions : runs) {
    SCOPED_TRACE(actions.empty() ? std::string("default boot") : actions[1]);
    ASSERT_EQ(Boot(actions), 0);
    nlohmann::json graphics = Report()["graphics"];
    EXPECT_EQ(graphics["agree"], nlohmann::json::parse(R"({"resolution": true, "pitch": true, "base": true,
                                                           "format": true, "ppi": true, "all": true})"));
    EXPECT_EQ(graphics["scanout"]["frame_buffer_base"], 0x91000000u);
  }
}

TEST_F(BringUpReportTest, LogGoesToStandardErrorAsItArrives) {
  std::stringstream captured;
  std::streambuf* previous = std::cerr.rdbuf(captured.rdbuf());
  int status = Boot({"--log"});
  std::cerr.rdbuf(previous);
  ASSERT_EQ(status, 0);
  nlohmann::json report = Report();
  std::string joined;
  for (const auto& line : report["log"]) joined += line.get<std::string>() + "\n";
  EXPECT_EQ(captured.str(), joined);
  EXPECT_EQ(QEL_LOG_LEVEL == 0, joined.empty());
}

}  // namespace
}  // namespace qel::test
