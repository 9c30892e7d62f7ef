// qelboard boot's outputs when the file system takes only part of them: each one must end the
// command with exit status 1 and a message, never pass for a file that was written whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct OutputCase {
  const char* option;
  const char* file;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.option; }

class QelboardOutputTest : public ::testing::TestWithParam<OutputCase> {};

// The shell's file-size limit cuts every write beyond a few KiB; with SIGXFSZ ignored the
// writes fail with an error instead of ending the process. A default boot's report, trace and
// screen are each larger than the limit.
TEST_P(QelboardOutputTest, OutputCutShortIsAFailure) {
  // The process number keeps runs of other build trees on the same machine out of this directory.
  fs::path directory = fs::path(::testing::TempDir()) /
                       ("qel-output-" + std::string(GetParam().option + 2) + "-" + std::to_string(getpid()));
  fs::create_directories(directory);
  fs::path output = directory / GetParam().file;
  fs::path messages = directory / "stderr.txt";
  std::string command = "sh -c \"trap '' XFSZ; ulimit -f 4; exec " + std::string(QEL_QELBOARD_PATH) +
                        " boot " + GetParam().option + " " + output.string() + "\" 2>" +
                        messages.string();
  int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1) << GetParam().option;
  EXPECT_GT(fs::file_size(messages), 0u) << GetParam().option << ": no message";
  fs::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(Outputs, QelboardOutputTest,
                         ::testing::Values(OutputCase{"--report", "r.json"},
                                           OutputCase{"--trace", "t.csv"},
                                           OutputCase{"--screen", "s.png"}),
                         [](const auto& info) { return std::string(info.param.option + 2); });

}  // namespace
