// qelboard boot's dram section and calibration plot, and the settings table and eye example of docs/
// example against the code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "board/dram/DramEye.h"
#include "board/image/PngImage.h"
#include "fonts/TempDirectory.h"
#include "support/CommandRun.h"

namespace {

// qelboard's standard output; its exit status in `status`.
std::string Qelboard(const std::string& arguments, int* status) {
  // Standard error is dropped, so the returned text is standard output alone; the settings test
  // compares that text byte for byte with a document.
  testsupport::CommandRun run = testsupport::RunCommand(std::string(QEL_QELBOARD_PATH) + " " + arguments,
                                                        testsupport::StandardError::Discarded);
  *status = run.status;
  return run.output;
}

// One of the reference documents under docs/.
std::string Doc(const std::string& name) {
  // A document that cannot be opened gives an empty string rather than an error. The searches in
  // the tests then find nothing, and their assertions on the found positions fail.
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/docs/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DramReportCommand : public qel::test::TempDirectoryTest {};

TEST_F(DramReportCommand, ColdBootReportsTheTrainedMemoryAndPlotsItsSweeps) {
  int status = -1;
  std::string report = PathOf("r.json"), plot = PathOf("p.png");
  Qelboard("boot --set chip.memory_running=0 --set chip.strap=0x01000000 --set chip.dram_mb=256 --report " +
          report + " --dram-plot " + plot,
      &status);
  ASSERT_EQ(status, 0);
  // A report that is missing or is not JSON makes parse throw, which fails the test here instead
  // of comparing against empty values.
  nlohmann::json dram = nlohmann::json::parse(std::ifstream(report))["dram"];
  EXPECT_EQ(dram["class"], "class40");
  EXPECT_EQ(dram["path"], "cold");
  EXPECT_EQ(dram["strap"], "0x01000000");
  EXPECT_EQ(dram["size_code"], 1);
  EXPECT_EQ(dram["trained"], true);
  // Null means that no wait was abandoned; when one was, the same field holds its name, as the
  // next test shows.
  EXPECT_TRUE(dram["gave_up"].is_null());
  EXPECT_GT(dram["engine_runs"].get<int>(), 64);
  EXPECT_EQ(dram["registers"]["SC 0x40"], "0x000000C0");
  EXPECT_EQ(dram["registers"]["MC 0x2CC"], "0x00005858");
  EXPECT_EQ(dram["registers"]["MC 0x14"], "0xE97AFA45");
  // Three registers are checked by value, but the exact count also makes a register added to or
  // dropped from the report fail here.
  EXPECT_EQ(dram["registers"].size(), 11u);
  EXPECT_TRUE(dram["unmodelled"].empty());
  board::RgbImage image;
  std::string error;
  ASSERT_TRUE(board::ReadPng(plot, image, &error)) << error;
  EXPECT_GT(image.width, 64u * 12);
  EXPECT_GT(image.height, 100u);
}

TEST_F(DramReportCommand, KeysThatNeverAnswerNameTheWaitAndABrokenEyeIsRefused) {
  int status = -1;
  std::string report = PathOf("r.json");
  Qelboard("boot --set chip.memory_running=0 --set chip.fault=keys --report " + report, &status);
  // Training that gives up does not fail the command: the boot still exits with 0, and only the
  // report tells that the memory was not trained.
  ASSERT_EQ(status, 0);
  nlohmann::json dram = nlohmann::json::parse(std::ifstream(report))["dram"];
  EXPECT_EQ(dram["gave_up"], "system-control key");
  EXPECT_EQ(dram["trained"], false);

  // The window runs backwards, from 9 down to 3. The temporary stream is destroyed at the end of
  // this statement, so the file is complete before the command reads it.
  std::ofstream(PathOf("eye.json")) << R"({"early": {"delay": {"windows": [[9, 3]]}}})";
  Qelboard("boot --set dram.eye=" + PathOf("eye.json"), &status);
  EXPECT_EQ(status, 2);
  Qelboard("boot --set dram.eye=" + PathOf("missing.json"), &status);
  // An eye file that cannot be read ends with the same status 2 as one with bad contents; status 1
  // is kept for the output that cannot be written below.
  EXPECT_EQ(status, 2);
  // A warm chip with no chip to plot is not a case; an unwritable plot is a failed job.
  Qelboard("boot --dram-plot " + PathOf("no/such/dir/p.png"), &status);
  EXPECT_EQ(status, 1);
}

TEST(DocsAgainstTheCode, SettingsTableIsWhatQelboardPrints) {
  std::string readme = Doc("settings.md");
  const std::string open = "<!-- settings-table -->\n", close = "<!-- /settings-table -->";
  size_t start = readme.find(open), end = readme.find(close);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  int status = -1;
  // The comparison is exact, down to the last newline. The opening marker includes its own
  // newline, so the table starts on the next line, and the closing marker must follow the last
  // printed line directly.
  EXPECT_EQ(readme.substr(start + open.size(), end - start - open.size()), Qelboard("settings", &status));
}

TEST(DocsAgainstTheCode, EyeExampleIsAValidEye) {
  std::string readme = Doc("eye-files.md");
  size_t section = readme.find("# The eye");
  ASSERT_NE(section, std::string::npos);
  // The opening fence is 8 characters long, its newline included. The closing fence is searched
  // for only after it, and the JSON is what lies between the two.
  size_t start = readme.find("```json\n", section), end = readme.find("```\n", start + 8);
  ASSERT_NE(start, std::string::npos);
  board::DramEye eye = board::DramEye::FromJson(nlohmann::json::parse(readme.substr(start + 8, end - start - 8)));
  // These expected values belong to the example in the document, so changing the example means
  // changing them too.
  EXPECT_EQ(eye.class40DataDelay[0].margin(0x49), 5);
  EXPECT_TRUE(eye.class40ClockDelay.solid(28));
  EXPECT_TRUE(eye.class20.contains("bit_deskew"));
}

}  // namespace
