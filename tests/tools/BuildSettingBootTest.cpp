// Boots of the module built at every other level of the bring-up log and with the graphics hand-off
// left out, each held against the same boot of this tree's build: neither the log nor the hand-off
// makes a device access, so the trace and the screen are byte for byte the same on every path, and
// the report differs only where the log and the hand-off are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/DebugLog.h"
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

// The paths a new board takes, each with what the log says of it at the errors level: warm and
// cold memory in every class, the searches and waits that fail, no device, an unusable frame
// buffer, a moved picture and the path's events.
const struct Path {
  const char* name;
  const char* arguments;
  std::vector<std::string> errors;
} Paths[] = {
    {"default boot", "", {}},
    {"cold, class 40, direct", "--set chip.memory_running=0", {}},
    {"cold, class 40, calibrated", "--set chip.revision=0x40 --set chip.memory_running=0 --set chip.strap=0x01000000",
     {}},
    {"class-40 engine that fails every run",
     "--set chip.revision=0x40 --set chip.memory_running=0 --set chip.strap=0x01000000 --set chip.fault=engine-fails",
     {"memory: data-delay sweep found no passing setting (error 80000002/01030005)",
      "memory: clock-delay sweep found no passing setting (error 80000002/01030005)"}},
    {"keys never acknowledged", "--set chip.memory_running=0 --set chip.fault=keys",
     {"memory: gave up waiting for system-control key (error 80000002/01030006)"}},
    {"cold, class 20", "--set chip.revision=0x20 --set chip.memory_running=0", {}},
    {"class-20 measurement that never finishes",
     "--set chip.revision=0x20 --set chip.memory_running=0 --set chip.fault=measure-stuck",
     {"memory: gave up waiting for phase-offset measurement (error 80000002/01030006)"}},
    {"cold, early class calibrated",
     "--set chip.revision=0x10 --set chip.memory_running=0 --set chip.early_calibration=1", {}},
    {"no graphics function", "--set pci.graphics=absent",
     {"video: no graphics device 1A03:2000 at 10:00.0 behind root port 00:1C.5, nothing answers at 10:00.0"}},
    {"frame-buffer base token that keeps nothing", "--set pcd_fixed.156=1",
     {"video: frame-buffer base token kept 00000000, nothing is drawn (error 80000002/01030004)"}},
    {"fixed placement, then a character", "--set pcd.23=0x40000000 --print 0,0,0xF0,x", {}},
    {"path events", "--event bus-reset --status 1:0x03020000 --event renumber --print 0,0,0xF0,x", {}},
};

std::vector<std::string> Lines(const nlohmann::json& log) {
  std::vector<std::string> lines;
  for (const auto& line : log) lines.push_back(line.get<std::string>());
  return lines;
}

// The detail level's own lines: the bus numbers each bridge of every walk takes.
std::vector<std::string> WithoutDetail(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.rfind("pci: bridge ", 0) != 0) kept.push_back(line);
  }
  return kept;
}

// Every level makes the same boot; only what the log says differs: nothing, the errors, every step
// (the default), and every walk too.
TEST_F(BuildSettingBoot, EveryLogLevelMakesTheSameBootAndSaysItsOwnLines) {
  const struct Level {
    const char* name;
    const char* qelboard;
  } levels[] = {{"none", QEL_QELBOARD_LOG_NONE_PATH},
                {"errors", QEL_QELBOARD_LOG_ERRORS_PATH},
                {"detail", QEL_QELBOARD_LOG_DETAIL_PATH}};
  if (QEL_LOG_LEVEL != LOG_PROGRESS) GTEST_SKIP() << "the other levels are set against the default one";
  for (const Path& path : Paths) {
    SCOPED_TRACE(path.name);
    BootFiles shipped = Boot(QEL_QELBOARD_PATH, "default", path.arguments);
    ASSERT_FALSE(shipped.report.is_discarded());
    std::vector<std::string> progress = Lines(shipped.report["log"]);
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(WithoutDetail(progress), progress) << "no walk's lines at the default level";
    for (const Level& level : levels) {
      SCOPED_TRACE(level.name);
      BootFiles other = Boot(level.qelboard, level.name, path.arguments);
      ASSERT_FALSE(other.report.is_discarded());
      EXPECT_TRUE(SameBytes(shipped.trace, other.trace)) << "the trace";
      EXPECT_TRUE(SameBytes(shipped.screen, other.screen)) << "the screen";

      std::vector<std::string> said = Lines(other.report["log"]);
      std::string printed;
      for (const std::string& line : said) printed += line + "\n";
      EXPECT_EQ(other.standardError, printed) << "--log prints the report's lines";
      if (std::string(level.name) == "none") {
        EXPECT_TRUE(said.empty());
      } else if (std::string(level.name) == "errors") {
        EXPECT_EQ(said, path.errors);
      } else {
        EXPECT_EQ(WithoutDetail(said), progress);
        EXPECT_NE(said, progress) << "every path that finds the root port walks it";
      }
      // The error codes the module reports are not the log: they stay, with their string data.
      EXPECT_EQ(WithoutLogLines(other.report["status_codes"]), WithoutLogLines(shipped.report["status_codes"]));
      nlohmann::json rest = other.report, shippedRest = shipped.report;
      for (const char* shown : {"log", "status_codes", "status_codes_total"}) {
        rest.erase(shown);
        shippedRest.erase(shown);
      }
      EXPECT_EQ(rest, shippedRest) << "the rest of the report";
    }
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
