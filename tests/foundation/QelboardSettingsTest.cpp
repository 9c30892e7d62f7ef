/*
 * Runs the qelboard program through the shell and checks which settings it accepts, from --set
 * options and from a JSON file given to --config. Refused input has to end in exit status 2 and
 * accepted input in 0. Tests that need just the status throw the output away, while those that
 * judge the wording of a message capture it. Two tests also call the board library's number parser
 * and excerpt function directly, and the config test reads back the JSON that --report writes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "board/BoardSettings.h"
#include "support/CommandRun.h"

namespace {

using testsupport::CommandRun;

CommandRun RunCapturing(const std::string& arguments) {
  return testsupport::RunCommand(std::string(QEL_QELBOARD_PATH) + " " + arguments);
}

// The shell groups quoted words and removes the quotes before qelboard sees them. std::system
// returns a wait status, from which WEXITSTATUS takes the exit code that the tests compare.
int RunQelboard(const std::string& arguments) {
  std::string command = std::string(QEL_QELBOARD_PATH) + " " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WEXITSTATUS(status);
}

TEST(QelboardSettings, BadSettingsExitWithStatusTwo) {
  // Several oversized numbers would look valid if cut down: 0x100000000 becomes 0 in 32 bits,
  // 4294967295 becomes 255 in 8 bits, and 4294967319 is 2^32 + 23, so it would pass for PCD 23.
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

// Digits only, as docs/settings.md says: the C library's conversions would skip spaces, take a sign and
// turn 0x-1 into 2^64-1.
TEST(QelboardSettings, NumbersAreDigitsOnly) {
  // Where taken is false, value is not looked at. The largest 64-bit number stands here in decimal
  // and in hex, and one more than it has to fail in both forms instead of wrapping to 0.
  const struct {
    const char* text;
    bool taken;
    uint64_t value;
  } cases[] = {
      {"0", true, 0}, {"4096", true, 4096}, {"0x1F", true, 0x1F}, {"0XaB", true, 0xAB},
      {"18446744073709551615", true, UINT64_MAX}, {"0xFFFFFFFFFFFFFFFF", true, UINT64_MAX},
      {"0x-1", false, 0}, {"-1", false, 0}, {"+5", false, 0}, {"0x+5", false, 0}, {" 5", false, 0},
      {"0x 5", false, 0}, {"5 ", false, 0}, {"\t5", false, 0}, {"0x", false, 0}, {"", false, 0},
      {"18446744073709551616", false, 0}, {"0x10000000000000000", false, 0}, {"1e3", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.taken) {
      EXPECT_EQ(board::BoardSettings::parseUint(c.text), c.value);
    } else {
      EXPECT_THROW(board::BoardSettings::parseUint(c.text), board::SettingsError);
    }
  }
  // The same rule has to hold in the program itself, for a PCD's value and on both sides of the
  // colon in --status. The single quotes keep the leading space of ' -1' inside the argument.
  EXPECT_EQ(RunQelboard("boot --set pcd.23=0x-1"), 2);
  EXPECT_EQ(RunQelboard("boot --status ' -1:0x03020000'"), 2);
  EXPECT_EQ(RunQelboard("boot --status '1:0x-3'"), 2);
}

// A message quotes at most a line of what it was given, with control bytes escaped, so that a
// 100,000-byte value or a terminal escape sequence cannot flood or drive the terminal.
TEST(QelboardSettings, MessagesCutAndEscapeWhatTheyQuote) {
  CommandRun longValue = RunCapturing("boot --set ppi.mp=" + std::string(100000, 'A'));
  EXPECT_EQ(longValue.status, 2);
  EXPECT_LT(longValue.output.size(), 400u) << longValue.output.substr(0, 400);
  EXPECT_NE(longValue.output.find("(100000 bytes in all)"), std::string::npos) << longValue.output.substr(0, 400);
  // The shell's printf turns \033 into a real ESC byte, so qelboard receives the raw control
  // character, and its message has to spell that out as \x1B.
  CommandRun escape = RunCapturing("boot --set \"ppi.mp=$(printf '\\033[31mred\\n')\"");
  EXPECT_EQ(escape.status, 2);
  EXPECT_EQ(escape.output.find('\033'), std::string::npos) << escape.output;
  EXPECT_NE(escape.output.find("\\x1B[31mred"), std::string::npos) << escape.output;
  CommandRun longAction = RunCapturing("boot --print " + std::string(50000, '7') + ",0,0,A");
  EXPECT_EQ(longAction.status, 2);
  EXPECT_LT(longAction.output.size(), 400u) << longAction.output.substr(0, 400);
  // Quotes and backslashes are escaped too, so an escape in the excerpt can be told from a
  // backslash that was in the input.
  EXPECT_EQ(board::Excerpt("a'b\\c\x01\xFF"), "a\\'b\\\\c\\x01\\xFF");
}

TEST(QelboardSettings, LargestSpacesAndProcessorCountBoot) {
  // Counterparts of values refused above: with memory discovered, a HOB space of 8388608 boots
  // where 30000000 does not, and cpu.aps takes 255 but not 256.
  EXPECT_EQ(RunQelboard("boot --set pei.hob_space=8388608 --set pei.pool_space=16777216 "
                        "--set pei.memory_discovered=1 --set cpu.aps=255"),
            0);
}

TEST(QelboardSettings, ConfigFileTakesTheSameKeys) {
  std::string dir = ::testing::TempDir();
  // The temporary stream closes at the end of the statement, so the file is complete before
  // qelboard opens it.
  std::ofstream(dir + "/config.json") << R"({"ppi.mp": "late", "pei.memory_discovered": 1,
                                            "pointer_table": "absent"})";
  ASSERT_EQ(RunQelboard("boot --config " + dir + "/config.json --report " + dir + "/r.json"), 0);
  nlohmann::json report = nlohmann::json::parse(std::ifstream(dir + "/r.json"));
  EXPECT_EQ(report["entry_status"], 0);
  EXPECT_TRUE(report["memory_discovered"].get<bool>());
  for (auto& ap : report["ap_mm7"]) EXPECT_EQ(ap, report["mm7"]);
  // A number that is no setting's value says what a setting's number must be; a key written twice
  // (the second meant as a change, or the first) is refused rather than one of them dropped.
  const struct {
    const char* name;
    const char* text;
    // A fragment the output must contain. For no.such.key the unknown name is reported, not the
    // fraction, and for twice-inner.json the repeat is found inside the nested object.
    const char* says;
  } refused[] = {
      {"fraction.json", R"({"pei.hob_space": 1.5})", "1.5 is not a whole number from 0 to 18446744073709551615"},
      {"exponent.json", R"({"pei.hob_space": 1e3})", "is not a whole number"},
      {"negative.json", R"({"pcd.150": -1})", "-1 is not a whole number"},
      {"past-64-bits.json", R"({"pcd.150": 18446744073709551616})", "is not a whole number"},
      {"enum-fraction.json", R"({"ppi.mp": 3.5})", "3.5 is not a whole number"},
      {"null.json", R"({"pcd.150": null})", "expected a string or a whole number"},
      {"unknown-fraction.json", R"({"no.such.key": 1.5})", "unknown setting 'no.such.key'"},
      {"twice.json", R"({"cpu.aps": 2, "acpi.decode": 1, "cpu.aps": 3})", "the key 'cpu.aps' appears twice"},
      {"twice-inner.json", R"({"cpu.aps": 2, "x": {"a": 1, "a": 2}})", "the key 'a' appears twice"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir + "/" + c.name) << c.text;
    CommandRun run = RunCapturing("boot --config " + dir + "/" + c.name);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // On the command line the value is text and the message quotes it, while the JSON number above
  // appears bare.
  CommandRun text = RunCapturing("boot --set pei.hob_space=1.5");
  EXPECT_NE(text.output.find("'1.5' is not a whole number from 0 to"), std::string::npos) << text.output;
  // true and false are for switches only, and nothing may follow the object.
  std::ofstream(dir + "/boolean.json") << R"({"pei.hob_space": true})";
  EXPECT_EQ(RunQelboard("boot --config " + dir + "/boolean.json"), 2);
  std::ofstream(dir + "/switch.json") << R"({"acpi.decode": true, "pei.memory_discovered": false})";
  EXPECT_EQ(RunQelboard("boot --config " + dir + "/switch.json"), 0);
  std::ofstream(dir + "/trailing.json") << R"({"acpi.decode": 1} {"cpu.aps": 300})";
  EXPECT_EQ(RunQelboard("boot --config " + dir + "/trailing.json"), 2);
  std::ofstream(dir + "/text-after.json") << R"({"acpi.decode": 1} garbage)";
  EXPECT_EQ(RunQelboard("boot --config " + dir + "/text-after.json"), 2);
  std::ofstream(dir + "/blank-after.json") << "{\"acpi.decode\": 1}\n\n";
  EXPECT_EQ(RunQelboard("boot --config " + dir + "/blank-after.json"), 0);
  // A 64-bit setting takes every JSON number up to 2^64-1, as it does on the command line.
  std::ofstream(dir + "/wide.json") << R"({"pcd.7": 18446744073709551615})";
  ASSERT_EQ(RunQelboard("boot --config " + dir + "/wide.json --report " + dir + "/wide.report.json"), 0);
  nlohmann::json wide = nlohmann::json::parse(std::ifstream(dir + "/wide.report.json"));
  // Reading the value as uint64_t exposes a detour through double, which would round 2^64-1 up to
  // 2^64.
  EXPECT_EQ(wide["pcd"]["7"].get<uint64_t>(), 18446744073709551615u);
}

}  // namespace
