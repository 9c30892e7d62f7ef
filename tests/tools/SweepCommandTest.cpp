// qelboard sweep and sweep-merge as a user runs them: each point's replay command gives its line
// again, the number of workers and the split into shards change nothing in the results, a worker
// that dies costs only the point it was booting, and a malformed campaign is refused with a
// message that says where.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/image/PngImage.h"
#include "support/CommandRun.h"

namespace {

namespace fs = std::filesystem;

// Three classes, cold, with eyes the searches train and eyes they cannot: 12 points.
constexpr const char* SmallCampaign = R"({
  "name": "test",
  "fixed": {"chip.memory_running": "0", "chip.early_calibration": "1"},
  "axes": {"chip.revision": ["0x0F", "0x30", "0x41"], "memory_type": ["ddr2"]},
  "eyes": [
    {"family": "seeded", "seeds": [3, 4]},
    {"family": "narrow", "shape": {"width": [8]}, "seeds": [1]},
    {"family": "split", "shape": {"split": [2]}, "seeds": [2]}
  ]
})";

// A file that cannot be opened reads as an empty string, so two reads comparing equal mean
// something only once the commands that wrote the files have succeeded.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the next statement can start a command that reads it. An existing file is overwritten.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The arguments travel as one string and nothing is quoted here, so callers separate them with
// spaces and pass paths that hold none.
testsupport::CommandRun Qelboard(const std::string& arguments) {
  return testsupport::RunCommand(std::string(QEL_QELBOARD_PATH) + " " + arguments);
}

// A line that is not JSON, a blank one included, throws out of the parse and fails the test. A
// missing file gives an empty list, so callers check the size before they index.
std::vector<nlohmann::json> Lines(const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) lines.push_back(nlohmann::json::parse(text));
  return lines;
}

// The campaign is swept once for the whole suite and its output, all.jsonl, is the reference the
// tests compare with. They share one directory, so a test must write under names of its own and
// leave campaign.json and all.jsonl as they are.
class SweepCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's files.
    directory_ = fs::temp_directory_path() / ("qel-sweep-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
    Write(Path("campaign.json"), SmallCampaign);
    // Three workers can finish points out of order, so the reference file itself depends on the
    // sweep putting its lines back in point order.
    testsupport::CommandRun run =
        Qelboard("sweep " + Path("campaign.json") + " --jobs 3 --output " + Path("all.jsonl"));
    ASSERT_EQ(run.status, 0) << run.output;
  }
  static void TearDownTestSuite() { fs::remove_all(directory_); }
  static std::string Path(const std::string& name) { return (directory_ / name).string(); }

  static inline fs::path directory_;
};

TEST_F(SweepCommand, EveryPointReplaysToItsOwnLine) {
  std::vector<nlohmann::json> lines = Lines(Path("all.jsonl"));
  // Three revisions times one memory type times four eyes (seeds 3 and 4, then one seed for each
  // of the other two families) make 12.
  ASSERT_EQ(lines.size(), 12u);
  size_t trained = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    const nlohmann::json& line = lines[i];
    // Points count from 0 and the unsharded file holds them without gaps, so the line index is the
    // point number.
    EXPECT_EQ(line["point"], i);
    trained += line["trained"].get<bool>();
    std::string replay = line["replay"];
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The nine characters of "qelboard " are then cut off below, since Qelboard() puts the
    // real path of the program in front.
    ASSERT_EQ(replay.rfind("qelboard boot ", 0), 0u) << replay;
    std::string out = Path("replay" + std::to_string(i) + ".json");
    testsupport::CommandRun run = Qelboard(replay.substr(9) + " --sweep-line " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    nlohmann::json expected = line;
    // The point number and the axes describe a place in the campaign, which a single boot knows
    // nothing of. They are dropped from the copy, and everything left must match exactly.
    expected.erase("point");
    expected.erase("axes");
    EXPECT_EQ(nlohmann::json::parse(Read(out)), expected) << replay;
  }
  // The campaign reaches both sides of where the searches stop working.
  EXPECT_GT(trained, 0u);
  // Together with the check above this needs between 1 and 11 trained points, so neither outcome
  // can vanish from the campaign unnoticed.
  EXPECT_LT(trained, lines.size());
  for (const nlohmann::json& line : lines) {
    // Settings are stored as strings, hence "8". The default covers points whose eye sets no
    // width, where a plain lookup of the missing key would not be valid on a const object.
    if (line["settings"].value("dram.shape.width", "") == "8" && line["class"] == "early") {
      EXPECT_FALSE(line["trained"].get<bool>());
      EXPECT_LT(line["min_margin"].get<int>(), 0);
      EXPECT_FALSE(line["screen_matches_warm"].get<bool>());
    }
    if (line["axes"]["family"] == "seeded") {
      EXPECT_TRUE(line["trained"].get<bool>()) << line["replay"];
      EXPECT_GE(line["min_margin"].get<int>(), 0) << line["replay"];
      EXPECT_TRUE(line["screen_matches_warm"].get<bool>()) << line["replay"];
    }
  }
}

TEST_F(SweepCommand, WorkersAndShardsChangeNothingInTheResults) {
  std::string whole = Read(Path("all.jsonl"));
  ASSERT_EQ(Qelboard("sweep " + Path("campaign.json") + " --jobs 1 --output " + Path("one.jsonl")).status, 0);
  // The comparison is of raw bytes, so line order and formatting count as well as the values.
  EXPECT_EQ(Read(Path("one.jsonl")), whole);

  std::string shards;
  for (int k = 1; k <= 3; k++) {
    std::string name = Path("shard" + std::to_string(k) + ".jsonl");
    ASSERT_EQ(Qelboard("sweep " + Path("campaign.json") + " --jobs 2 --shard " + std::to_string(k) + "/3 --output " + name).status, 0);
    // Twelve points over three shards leave four in each.
    EXPECT_EQ(Lines(name).size(), 4u);
    // The leading space lets the list follow the command name directly, and the shards are named
    // in ascending order.
    shards += " " + name;
  }
  testsupport::CommandRun merged = Qelboard("sweep-merge" + shards + " --output " + Path("merged.jsonl") +
                                            " --plot " + Path("summary.png"));
  ASSERT_EQ(merged.status, 0) << merged.output;
  EXPECT_EQ(Read(Path("merged.jsonl")), whole);
  // Merging the one complete file gives the reference report. It must equal the shards' report
  // even though that run also wrote a merged file and a plot.
  testsupport::CommandRun alone = Qelboard("sweep-merge " + Path("all.jsonl"));
  EXPECT_EQ(merged.output, alone.output);
  EXPECT_NE(merged.output.find("points: 12"), std::string::npos) << merged.output;
  EXPECT_NE(merged.output.find("trained against the width parameter:\n  narrow: 8:"), std::string::npos) << merged.output;
  EXPECT_NE(merged.output.find("NOT trained"), std::string::npos);
  EXPECT_NE(merged.output.find("\n    qelboard boot --set "), std::string::npos);
  board::RgbImage plot;
  std::string error;
  // This shows only that the plot decodes as a PNG; what it draws is not compared.
  EXPECT_TRUE(board::ReadPng(Path("summary.png"), plot, &error)) << error;
}

TEST_F(SweepCommand, MergeRefusesLinesOutOfOrderAndPointsThatDisagree) {
  std::vector<nlohmann::json> lines = Lines(Path("all.jsonl"));
  // Two genuine lines in descending order, so the order alone is what can be refused.
  Write(Path("backwards.jsonl"), lines[3].dump() + "\n" + lines[1].dump() + "\n");
  nlohmann::json changed = lines[1];
  // The line keeps its point number but contradicts the reference in one field. An identical
  // repeat is accepted, as the end of this test shows.
  changed["trained"] = !changed["trained"].get<bool>();
  Write(Path("changed.jsonl"), changed.dump() + "\n");
  Write(Path("garbage.jsonl"), "{\"no\": 1}\n");
  const std::pair<std::string, std::string> cases[] = {
      {Path("backwards.jsonl"), "point 1 comes after point 3"},
      {Path("all.jsonl") + " " + Path("changed.jsonl"), "point 1 differs between the files"},
      {Path("garbage.jsonl"), "garbage.jsonl:1: not a line of a sweep"},
      {Path("absent.jsonl"), "cannot read"},
  };
  for (const auto& [files, message] : cases) {
    testsupport::CommandRun run = Qelboard("sweep-merge " + files);
    EXPECT_EQ(run.status, 2) << files;
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  }
  // The same file twice is one set of points.
  EXPECT_EQ(Qelboard("sweep-merge " + Path("all.jsonl") + " " + Path("all.jsonl")).output,
            Qelboard("sweep-merge " + Path("all.jsonl")).output);
}

TEST_F(SweepCommand, MalformedCampaignsAreRefusedWithAMessageThatSaysWhere) {
  // Each campaign is paired with a fragment of the message it must produce. The fragments mostly
  // name the path to the offending key, such as eyes[0].shape, and the last case asks for
  // 100000000000 values, which has to be refused by its count.
  const std::pair<const char*, const char*> cases[] = {
      {"[1]", "campaign: expected an object"},
      {"{\"name\": \"x\"} trailing", "parse error"},
      {"{\"axes\": {}}", "name: every campaign needs a name"},
      {"{\"name\": \"x\", \"axis\": {}}", "campaign: unknown key 'axis'"},
      {"{\"name\": \"x\", \"axes\": {\"chip.revison\": [1]}}", "axes.chip.revison: unknown setting 'chip.revison'"},
      {"{\"name\": \"x\", \"axes\": {\"chip.dram_mb\": [48]}}", "axes.chip.dram_mb: setting chip.dram_mb: '48' is not one of"},
      {"{\"name\": \"x\", \"axes\": {\"chip.revision\": []}}", "axes.chip.revision: the list is empty"},
      {"{\"name\": \"x\", \"axes\": {\"chip.revision\": {\"from\": 9, \"to\": 3}}}", "from is above to"},
      {"{\"name\": \"x\", \"axes\": {\"chip.revision\": {\"from\": 1, \"to\": 3, \"by\": 1}}}", "unknown key 'by' in a range"},
      {"{\"name\": \"x\", \"axes\": {\"chip.revision\": [-1]}}", "axes.chip.revision[0]: expected a string or a whole number"},
      {"{\"name\": \"x\", \"axes\": {\"memory_type\": [\"ddr4\"]}}", "'ddr4' is not one of ddr2, ddr3, set-a, set-b"},
      {"{\"name\": \"x\", \"axes\": {\"timing_selector\": [4]}}", "expected a timing selector 0-3"},
      {"{\"name\": \"x\", \"fixed\": {\"chip.revision\": 48}, \"axes\": {\"chip.revision\": [1]}}", "chip.revision is set in fixed.chip.revision already"},
      {"{\"name\": \"x\", \"axes\": {\"dram.seed\": [1]}, \"eyes\": [{\"family\": \"a\"}]}", "dram.seed comes from the eyes"},
      {"{\"name\": \"x\", \"eyes\": [{\"seeds\": [1]}]}", "eyes[0].family: every eye entry needs a family name"},
      {"{\"name\": \"x\", \"eyes\": [{\"family\": \"a\", \"shape\": {\"depth\": [1]}}]}", "eyes[0].shape: unknown key 'depth'"},
      {"{\"name\": \"x\", \"eyes\": [{\"family\": \"a\", \"shape\": {\"width\": [0]}}]}", "setting dram.shape.width: expected 1 to 76"},
      {"{\"name\": \"x\", \"eyes\": [{\"family\": \"a\", \"file\": \"no-such-eye.json\"}]}", "eyes[0].file: cannot read eye file"},
      {"{\"name\": \"x\", \"eyes\": []}", "eyes: expected a list of eye entries"},
      {"{\"name\": \"x\", \"sample\": 5, \"axes\": {\"chip.revision\": [1, 2]}}", "sample: 5 points asked of a product of 2"},
      {"{\"name\": \"x\", \"sample\": 0}", "sample: 0 points"},
      {"{\"name\": \"x\", \"axes\": {\"dram.seed\": {\"from\": 0, \"to\": 99999999999}}}", "more than a million values"},
  };
  for (const auto& [text, message] : cases) {
    Write(Path("bad.json"), text);
    // An output left by an earlier case would make the existence check below fail for the wrong
    // campaign. Removing a file that is not there is no error.
    fs::remove(Path("bad.jsonl"));
    testsupport::CommandRun run = Qelboard("sweep " + Path("bad.json") + " --output " + Path("bad.jsonl"));
    EXPECT_EQ(run.status, 2) << text;
    EXPECT_NE(run.output.find(message), std::string::npos) << text << "\n" << run.output;
    EXPECT_FALSE(fs::exists(Path("bad.jsonl"))) << text;
  }
  // The campaign is valid here, so only the shard can be at fault: K below 1, K above N, no slash,
  // no numbers, and zero shards.
  for (const char* shard : {"0/2", "3/2", "1", "a/b", "1/0"}) {
    testsupport::CommandRun run =
        Qelboard("sweep " + Path("campaign.json") + " --shard " + shard + " --output " + Path("bad.jsonl"));
    EXPECT_EQ(run.status, 2) << shard;
    EXPECT_NE(run.output.find("--shard expects K/N"), std::string::npos) << run.output;
  }
}

TEST_F(SweepCommand, ASampleIsDistinctPointsInOrderDrawnFromTheSeed) {
  // The axis runs from 0 to 49, so a point's number in the full product equals its cpu.aps value:
  // point 17 must carry "17". That shows the sample keeps the product's numbering instead of
  // counting from 0 to 9. The checks inside are EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  auto sample = [](uint64_t seed, const std::string& name) {
    Write(Path(name + ".json"), "{\"name\": \"s\", \"seed\": " + std::to_string(seed) +
                                    ", \"sample\": 10, \"axes\": {\"cpu.aps\": {\"from\": 0, \"to\": 49}}}");
    EXPECT_EQ(Qelboard("sweep " + Path(name + ".json") + " --jobs 4 --output " + Path(name + ".jsonl")).status, 0);
    std::vector<uint64_t> points;
    for (const nlohmann::json& line : Lines(Path(name + ".jsonl"))) {
      points.push_back(line["point"]);
      EXPECT_EQ(line["settings"]["cpu.aps"], std::to_string(points.back()));
    }
    return points;
  };
  std::vector<uint64_t> first = sample(7, "a"), again = sample(7, "b"), other = sample(8, "c");
  ASSERT_EQ(first.size(), 10u);
  // Strictly rising numbers prove both the order and that no point was drawn twice.
  for (size_t i = 1; i < first.size(); i++) EXPECT_LT(first[i - 1], first[i]);
  EXPECT_EQ(Read(Path("a.jsonl")), Read(Path("b.jsonl")));
  EXPECT_NE(first, other);
}

// The process ids whose parent is `parent`.
std::vector<pid_t> Children(pid_t parent) {
  std::vector<pid_t> children;
  // The listing is not a snapshot: a process may end before its stat file is opened. The text is
  // then empty, has no parenthesis, and the entry is skipped.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    // Entries such as "self" or "meminfo" are not processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // pid (comm) state ppid ...: the name may hold spaces, so read after its closing parenthesis.
    size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    char state;
    pid_t ppid = 0;
    // After the parenthesis the text reads like " S 1234 ...", giving the state and then the
    // parent's id.
    if (rest >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

// A worker killed from outside (as the kernel's out-of-memory killer would) loses the point it
// was booting, which gets a line saying so; the point it had been handed next goes to the worker
// that replaces it, and the sweep ends normally.
TEST_F(SweepCommand, AWorkerThatDiesLosesOnlyItsPointAndIsReplaced) {
  // Boots that keep the memory phase searching for seconds, so that the kill lands in the first.
  Write(Path("slow.json"), R"({"name": "slow", "fixed": {"chip.revision": "0x30", "chip.memory_running": "0"},
    "eyes": [{"family": "odd", "shape": {"odd": [1]}, "seeds": [1, 2]}]})");
  std::string campaign = Path("slow.json"), output = Path("slow.jsonl");
  // The sweep is spawned directly because the test needs its process id and has to act while it
  // runs.
  std::vector<std::string> arguments = {QEL_QELBOARD_PATH, "sweep", campaign, "--jobs", "1", "--output", output};
  std::vector<char*> argv;
  // The loop takes references because argv points into these strings; pointers into copies would
  // dangle. The vector must stay unchanged until the spawn.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t sweep = -1;
  // posix_spawn returns the error number itself, so 0 is the only success.
  ASSERT_EQ(posix_spawn(&sweep, argv[0], &files, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  std::vector<pid_t> workers;
  // Polls for up to about five seconds, 500 rounds of 10 ms, and stops as soon as a child appears.
  for (int i = 0; i < 500 && workers.empty(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    workers = Children(sweep);
  }
  // With --jobs 1 there is a single worker, so the one killed is certain to be the one booting.
  ASSERT_EQ(workers.size(), 1u);
  // Long enough for the worker to have taken its first point, far shorter than booting it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // SIGKILL cannot be caught, so the worker gets no chance to report and the sweep has to notice
  // the death itself.
  kill(workers[0], SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(sweep, &status, 0), sweep);
  // The exit status has meaning only if the sweep exited by itself and was not ended by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::vector<nlohmann::json> lines = Lines(output);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["point"], 0);
  EXPECT_EQ(lines[0]["error"], "the worker died of signal 9 booting this point");
  EXPECT_FALSE(lines[0]["trained"].get<bool>());
  // The lost point still carries its replay command, so it can be booted again on its own.
  EXPECT_NE(lines[0]["replay"].get<std::string>().find("--set dram.seed=1 --set dram.shape.odd=1"), std::string::npos);
  EXPECT_EQ(lines[1]["point"], 1);
  // The second point finishes with an ordinary result, which takes a replacement worker since the
  // only one was killed.
  EXPECT_FALSE(lines[1].contains("error"));
  EXPECT_EQ(lines[1]["class"], "class20");
  EXPECT_EQ(lines[1]["settings"]["dram.seed"], "2");
}

}  // namespace
