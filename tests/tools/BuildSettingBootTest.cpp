// Boots of the module built with the bring-up log compiled out and with the graphics hand-off left
// out, each held against the same boot of this tree's build: neither the log nor the hand-off makes
// a device access, so the trace and the screen are byte for byte the same on every path, and the
// report differs only where the log and the hand-off are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fonts/TempDirectory.h"
#include "support/CommandRun.h"

namespace {

const std::string InfoHobName = "39F62CCE-6825-4669-BB56-541ABA753A07";
const std::string DeviceHobName = "E5CB2AC9-D35D-4430-936E-1DE332478DE7";

struct BootFiles {
  std::string trace, screen;  // paths
  nlohmann::json report;
  std::string standardError;
};

// Byte for byte, read in pieces: a cold boot's trace runs to a few hundred megabytes.
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  if (!left || !right) return false;
  std::vector<char> l(1 << 20), r(1 << 20);
  for (;;) {
    left.read(l.data(), static_cast<std::streamsize>(l.size()));
    right.read(r.data(), static_cast<std::streamsize>(r.size()));
    if (left.gcount() != right.gcount() || !std::equal(l.begin(), l.begin() + left.gcount(), r.begin())) return false;
    if (left.gcount() == 0) return true;
  }
}

// A status code of the bring-up log: a debug code (type 3) whose string data the report shows.
bool IsLogLine(const nlohmann::json& code) {
  return (code["type"].get<uint32_t>() & 0xFF) == 3 && !code["text"].is_null();
}

nlohmann::json WithoutLogLines(const nlohmann::json& codes) {
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& code : codes) {
    if (!IsLogLine(code)) kept.push_back(code);
  }
  return kept;
}

// Each HOB without its place: the hand-off's two are missing from a build without it, and the HOBs
// after them then sit elsewhere.
nlohmann::json HobsWithout(const nlohmann::json& hobs, const std::vector<std::string>& names) {
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& hob : hobs) {
    bool named = hob["name"].is_string();
    if (named && std::find(names.begin(), names.end(), hob["name"].get<std::string>()) != names.end()) continue;
    kept.push_back({hob["type"], hob["length"], hob["name"]});
  }
  return kept;
}

class BuildSettingBoot : public qel::test::TempDirectoryTest {
 protected:
  BootFiles Boot(const std::string& qelboard, const std::string& tag, const std::string& arguments) {
    BootFiles files{PathOf(tag + ".csv"), PathOf(tag + ".png"), nullptr, ""};
    std::string report = PathOf(tag + ".json");
    // Standard error alone, which --log writes to.
    testsupport::CommandRun run = testsupport::RunCommand("{ " + qelboard + " boot --log --trace " + files.trace +
                                                          " --screen " + files.screen + " --report " + report + " " +
                                                          arguments + " 3>&1 1>/dev/null 2>&3; }");
    EXPECT_EQ(run.status, 0) << tag << ": " << run.output;
    std::ifstream in(report);
    files.report = nlohmann::json::parse(in, nullptr, false);
    files.standardError = run.output;
    return files;
  }
};

// The paths a new board takes, each with what the log says on it: warm and cold memory in every
// class, the searches and waits that fail, no device, an unusable frame buffer, a moved picture and
// the path's events.
const struct Path {
  const char* name;
  const char* arguments;
} Paths[] = {
    {"default boot", ""},
    {"cold, class 40, direct", "--set chip.memory_running=0"},
    {"cold, class 40, calibrated", "--set chip.revision=0x40 --set chip.memory_running=0 --set chip.strap=0x01000000"},
    {"class-40 engine that fails every run",
     "--set chip.revision=0x40 --set chip.memory_running=0 --set chip.strap=0x01000000 --set chip.fault=engine-fails"},
    {"keys never acknowledged", "--set chip.memory_running=0 --set chip.fault=keys"},
    {"cold, class 20", "--set chip.revision=0x20 --set chip.memory_running=0"},
    {"cold, early class calibrated",
     "--set chip.revision=0x10 --set chip.memory_running=0 --set chip.early_calibration=1"},
    {"no graphics function", "--set pci.graphics=absent"},
    {"frame-buffer base token that keeps nothing", "--set pcd_fixed.156=1"},
    {"fixed placement, then a character", "--set pcd.23=0x40000000 --print 0,0,0xF0,x"},
    {"path events", "--event bus-reset --status 1:0x03020000 --event renumber --print 0,0,0xF0,x"},
};

TEST_F(BuildSettingBoot, LogCompiledOutChangesNothingButTheLog) {
  for (const Path& path : Paths) {
    SCOPED_TRACE(path.name);
    BootFiles shipped = Boot(QEL_QELBOARD_PATH, "default", path.arguments);
    BootFiles quiet = Boot(QEL_QELBOARD_LOG_NONE_PATH, "log-none", path.arguments);
    ASSERT_FALSE(shipped.report.is_discarded());
    ASSERT_FALSE(quiet.report.is_discarded());
    EXPECT_TRUE(SameBytes(shipped.trace, quiet.trace)) << "the trace";
    EXPECT_TRUE(SameBytes(shipped.screen, quiet.screen)) << "the screen";

    EXPECT_EQ(quiet.report["log"], nlohmann::json::array());
    EXPECT_EQ(quiet.standardError, "");
    // The error codes the module reports are not the log: they stay, with their string data.
    EXPECT_EQ(quiet.report["status_codes"], WithoutLogLines(shipped.report["status_codes"]));
    for (const char* shown : {"log", "status_codes", "status_codes_total"}) {
      shipped.report.erase(shown);
      quiet.report.erase(shown);
    }
    EXPECT_EQ(shipped.report, quiet.report) << "the rest of the report";
  }
}

TEST_F(BuildSettingBoot, HandoffLeftOutPublishesNothingAndChangesNothingElse) {
  for (const Path& path : Paths) {
    SCOPED_TRACE(path.name);
    BootFiles shipped = Boot(QEL_QELBOARD_PATH, "default", path.arguments);
    BootFiles bare = Boot(QEL_QELBOARD_HANDOFF_OFF_PATH, "handoff-off", path.arguments);
    ASSERT_FALSE(shipped.report.is_discarded());
    ASSERT_FALSE(bare.report.is_discarded());
    EXPECT_TRUE(SameBytes(shipped.trace, bare.trace)) << "the trace";
    EXPECT_TRUE(SameBytes(shipped.screen, bare.screen)) << "the screen";

    const nlohmann::json& graphics = bare.report["graphics"];
    EXPECT_TRUE(graphics["ppi"].is_null());
    EXPECT_TRUE(graphics["info_hob"].is_null());
    EXPECT_TRUE(graphics["device_hob"].is_null());
    EXPECT_EQ(graphics["scanout"], shipped.report["graphics"]["scanout"]);
    EXPECT_EQ(HobsWithout(bare.report["hobs"], {}), HobsWithout(shipped.report["hobs"], {InfoHobName, DeviceHobName}));
    for (const char* shown : {"graphics", "hobs", "log", "status_codes", "status_codes_total"}) {
      shipped.report.erase(shown);
      bare.report.erase(shown);
    }
    EXPECT_EQ(shipped.report, bare.report) << "the rest of the report";
  }
}

}  // namespace
