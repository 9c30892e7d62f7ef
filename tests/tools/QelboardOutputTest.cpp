// qelboard's outputs: when the file system takes only part of them each one must end the command
// with exit status 1 and a message, never pass for a file that was written whole; and no output
// may destroy a file, its own earlier self included.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "fonts/TempDirectory.h"
#include "support/CommandRun.h"
#include "support/CraftedPe.h"
#include "tools/qelboard/ExplainCommand.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CommandRun;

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


// Outputs never destroy data: two outputs that are one file, or an output that is an input, end
// the command before anything is written, whatever the names look like (a link, "..", a hard
// link, a file a setting names); every file keeps its bytes.
class QelboardOutputFiles : public qel::test::TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    std::ofstream(PathOf("c.json")) << R"({"cpu.aps": 2})";
    std::ofstream(PathOf("eye.json")) << R"({"early": {"delay": {"windows": [[20, 40]]}}})";
    std::ofstream(PathOf("old.csv")) << "an earlier trace\n";
    fs::create_symlink(PathOf("c.json"), PathOf("link.json"));
    fs::create_hard_link(PathOf("c.json"), PathOf("hard.json"));
    fs::create_directories(PathOf("sub"));
  }
  std::string Contents(const std::string& name) {
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  CommandRun Qelboard(const std::string& arguments) {
    return testsupport::RunCommand(std::string(QEL_QELBOARD_PATH) + " " + arguments);
  }
  // Everything in the directory, so that no half-written or stray file goes unseen.
  std::set<std::string> Listing() {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(PathOf(""))) {
      names.insert(fs::relative(entry.path(), PathOf("")).string());
    }
    return names;
  }
};

TEST_F(QelboardOutputFiles, AnOutputThatIsAnotherOutputOrAnInputIsRefusedBeforeAnythingIsWritten) {
  std::string png = PathOf("a.png"), efi = PathOf("a.efi");
  ASSERT_EQ(Qelboard("boot --screen " + png).status, 0);  // 1024x768: a picture pack-logo takes
  std::vector<uint8_t> image = testsupport::CraftedPe{}.bytes();
  std::ofstream(efi, std::ios::binary) << std::string(image.begin(), image.end());
  struct Case {
    std::string arguments;
    const char* says;
  } cases[] = {
      {"boot --trace " + PathOf("x") + " --report " + PathOf("x"), "--report and --trace name the same file"},
      {"boot --config " + PathOf("c.json") + " --trace " + PathOf("c.json"), "--config and --trace name the same file"},
      {"boot --config " + PathOf("link.json") + " --report " + PathOf("c.json"), "destroy what is read"},
      {"boot --config " + PathOf("hard.json") + " --screen " + PathOf("c.json"), "destroy what is read"},
      {"boot --trace " + PathOf("sub/../t.csv") + " --dram-plot " + PathOf("t.csv"), "one output would destroy"},
      {"boot --set dram.eye=" + PathOf("eye.json") + " --report " + PathOf("eye.json"),
       "setting dram.eye and --report name the same file"},
      {"boot --config " + PathOf("c.json") + " --report " + PathOf("old.csv") + " --trace " + PathOf("old.csv"),
       "--report and --trace"},
      {"pack-logo " + png + " --output " + png, "IMAGE and --output name the same file"},
      {"pack-peim --image " + efi + " --output " + PathOf("./a.efi"), "--image and --output name the same file"},
  };
  std::map<std::string, std::string> before;
  for (const std::string& name : Listing()) {
    if (fs::is_regular_file(PathOf(name))) before[name] = Contents(name);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    CommandRun run = Qelboard(c.arguments);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  std::map<std::string, std::string> after;
  for (const std::string& name : Listing()) {
    if (fs::is_regular_file(PathOf(name))) after[name] = Contents(name);
  }
  EXPECT_EQ(after, before) << "nothing was written, and every file is as it was";
  EXPECT_TRUE(fs::is_symlink(PathOf("link.json")));
  // A character device may be every output at once: writing it destroys nothing.
  EXPECT_EQ(Qelboard("boot --trace /dev/null --report /dev/null --screen /dev/null").status, 0);
}

// A failed write keeps what the path held; a path that is a device or a FIFO stays one, written
// as it is; a replaced file keeps its permissions and a link stays a link.
TEST_F(QelboardOutputFiles, AFailedWriteKeepsTheOldFileAndNoPathChangesWhatItIs) {
  std::ofstream(PathOf("s.png")) << "an earlier screen\n";
  CommandRun cut = testsupport::RunCommand("sh -c \"trap '' XFSZ; ulimit -f 4; exec " + std::string(QEL_QELBOARD_PATH) +
                                           " boot --screen " + PathOf("s.png") + " --trace " + PathOf("old.csv") + "\"");
  EXPECT_EQ(cut.status, 1) << cut.output;
  EXPECT_EQ(Contents("s.png"), "an earlier screen\n");
  EXPECT_EQ(Contents("old.csv"), "an earlier trace\n");

  // The kernel's always-full device, as a node of the test's own where nodes can be made.
  if (::mknod(PathOf("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    CommandRun full = Qelboard("boot --screen " + PathOf("full"));
    EXPECT_EQ(full.status, 1) << full.output;
    struct stat info {};
    ASSERT_EQ(::stat(PathOf("full").c_str(), &info), 0) << "the node was removed";
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the node was replaced by a file";
  }
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0644), 0);
  std::string read = PathOf("read.csv");
  CommandRun fifo = testsupport::RunCommand("cat " + PathOf("fifo") + " > " + read + " & " + QEL_QELBOARD_PATH +
                                            " boot --trace " + PathOf("fifo") + "; wait");
  EXPECT_EQ(fifo.status, 0) << fifo.output;
  EXPECT_TRUE(fs::is_fifo(PathOf("fifo")));
  std::ostringstream out, err;
  EXPECT_EQ(qelboard::ExplainCommand({.trace = read, .only = "port80"}, out, err), 0) << err.str();

  fs::permissions(PathOf("c.json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(Qelboard("boot --report " + PathOf("link.json")).status, 0);
  EXPECT_TRUE(fs::is_symlink(PathOf("link.json")));
  EXPECT_NE(Contents("c.json").find("entry_status"), std::string::npos) << "the file the link names is replaced";
  EXPECT_EQ(fs::status(PathOf("c.json")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (const std::string& name : Listing()) EXPECT_EQ(name.find("incomplete"), std::string::npos) << name;
}

// A traced boot that is stopped leaves the last whole trace at the path. Stopped by SIGTERM it
// removes what it was writing; killed outright it leaves it under its own name, and explain says
// that trace was cut short.
TEST_F(QelboardOutputFiles, AStoppedTracedBootLeavesTheLastWholeTraceAndACutOneSaysSo) {
  // The longest boot there is: a cold chip whose engine never finishes (seconds of rows).
  const std::string longBoot = std::string(QEL_QELBOARD_PATH) +
                               " boot --set chip.memory_running=0 --set chip.strap=0x01000000 "
                               "--set chip.fault=engine-stuck --trace " + PathOf("old.csv");
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl("/bin/sh", "sh", "-c", ("exec " + longBoot).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Stopped once rows are on their way to the file.
    std::string partial;
    for (int wait = 0; wait < 2000 && partial.empty(); wait++) {
      for (const std::string& name : Listing()) {
        if (name.rfind("old.csv.incomplete-", 0) == 0 && fs::file_size(PathOf(name)) > 0) partial = name;
      }
      if (partial.empty()) usleep(5000);
    }
    ASSERT_FALSE(partial.empty()) << "the boot wrote no rows";
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    EXPECT_EQ(Contents("old.csv"), "an earlier trace\n");
    EXPECT_EQ(fs::exists(PathOf(partial)), signal == SIGKILL);
    if (signal == SIGKILL) {
      std::ostringstream out, err;
      EXPECT_EQ(qelboard::ExplainCommand({.trace = PathOf(partial), .only = "port80"}, out, err), 2);
      EXPECT_NE(err.str().find("the trace was cut short"), std::string::npos) << err.str();
    }
  }
}

}  // namespace
