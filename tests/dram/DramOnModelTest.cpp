// The module's DRAM start-up booted against the board's modelled memory controller: cold chips of
// the revision-0x40 class and of the early revisions end trained with the warm boot's screen,
// eyes built for the edge cases land where the sequences say, and broken chips cost what their
// bounds say while the boot goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "board/chip/GraphicsChip.h"
#include "board/display/Scanout.h"
#include "dram/Class40Sequence.h"
#include "dram/TraceSlices.h"
#include "fonts/TempDirectory.h"
#include "support/BoardFixture.h"

namespace dramtest {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

struct Boot {
  std::unique_ptr<board::VirtualBoard> board;
  board::GraphicsChip* chip = nullptr;
  std::vector<board::StatusCodeReport> codes;
  uint64_t boardNs = 0;

  uint32_t mc(uint32_t offset) const { return chip->memoryController().peek(offset); }
  uint32_t sc(uint32_t offset) const { return chip->systemControl().peek(offset); }
  board::RgbImage screen() const { return board::ScanOut(*chip, board::DecodeDisplay(*chip)); }
};

Boot BootWith(const Settings& settings, bool trace = false) {
  board::BoardSettings s;
  for (const auto& [k, v] : settings) s.set(k, v);
  Boot boot;
  boot.board = std::make_unique<board::VirtualBoard>(s);
  boot.board->makeCurrent();
  boot.board->trace().setRecording(trace);
  EXPECT_EQ(boot.board->boot(), EFI_SUCCESS);
  boot.codes = boot.board->pei().statusCodeReports().reports();
  boot.boardNs = boot.board->clock().nanoseconds();
  boot.chip = boot.board->component<board::GraphicsChip>();
  return boot;
}

Settings With(Settings base, const Settings& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// The screens of warm boots, one per revision, made once.
const board::RgbImage& WarmScreen(const std::string& revision) {
  static std::map<std::string, board::RgbImage> screens;
  auto it = screens.find(revision);
  if (it == screens.end()) it = screens.emplace(revision, BootWith({{"chip.revision", revision}}).screen()).first;
  return it->second;
}

bool SameScreen(const board::RgbImage& a, const board::RgbImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

std::vector<board::StatusCodeReport> ErrorCodes(const Boot& boot) {
  std::vector<board::StatusCodeReport> list;
  for (const auto& c : boot.codes)
    if ((c.type & 0xFF) == EFI_ERROR_CODE) list.push_back(c);
  return list;
}

struct Class40Case {
  uint32_t strap;
  uint32_t megabytes;
  uint32_t code;
};

class Class40OnModel : public ::testing::TestWithParam<Class40Case> {};

TEST_P(Class40OnModel, ColdBootTrainsTheMemoryAndShowsTheWarmScreen) {
  const Class40Case& c = GetParam();
  char strap[16];
  std::snprintf(strap, sizeof strap, "0x%08X", c.strap);
  Boot boot = BootWith({{"chip.revision", "0x41"},
                        {"chip.memory_running", "0"},
                        {"chip.strap", strap},
                        {"chip.dram_mb", std::to_string(c.megabytes)}});
  bool setB = (c.strap & 0x01000000) != 0;
  const uint32_t sizeBytes = setB ? 0x99714545 : 0x9971452F;
  EXPECT_TRUE(boot.chip->memoryController().trained());
  EXPECT_EQ(boot.mc(0x04) & 3, c.code);
  EXPECT_EQ(boot.mc(0x14) & 0xFF, (sizeBytes >> (8 * c.code)) & 0xFF);
  EXPECT_EQ(boot.sc(0x40), 0xC0u);
  if (!setB) EXPECT_EQ(boot.mc(0x2C0), 6u);
  if (setB) {
    // The default eye: MC 0x2CC passes at 0x4C-0x64, its margin largest at 0x58; MC 0x2C0 bits
    // 8-15 pass at 0x08-0x30, each edge value only by chance, so the middle is 0x1C or 0x1D.
    EXPECT_EQ(boot.mc(0x2CC), 0x5858u);
    EXPECT_TRUE(boot.mc(0x2C0) == 0x1C06u || boot.mc(0x2C0) == 0x1D06u) << std::hex << boot.mc(0x2C0);
  }
  EXPECT_TRUE(ErrorCodes(boot).empty());
  EXPECT_TRUE(SameScreen(boot.screen(), WarmScreen("0x41")));
}

// The register bring-up placed the window; the chip writes of the memory phase (register blocks
// and memory probes), as the trace shows them, are those of the documented sequence.
std::vector<ChipAccess> MemoryPhaseWrites(const Boot& boot, uint32_t registerBase) {
  std::vector<ChipAccess> list;
  for (const auto& a : WritesOf(ChipAccesses(boot.board->trace().entries(), false, registerBase)))
    if ((a.address & 0xFFFFC000u) == MC_BLOCK || a.address >= CHIP_DRAM_CLASS40) list.push_back(a);
  return list;
}

TEST(DramOnModel, ColdSetABootWritesTheDocumentedSequence) {
  for (SizeCase size : {SizeCase{128, 0}, SizeCase{1024, 3}}) {
    Boot boot = BootWith({{"chip.memory_running", "0"}, {"chip.strap", "0x00800000"},
                          {"chip.dram_mb", std::to_string(size.megabytes)}},
                         true);
    uint32_t registerBase = RegisterBaseOf(boot.board->trace());
    ASSERT_NE(registerBase, 0u);
    ExpectSameAccesses(MemoryPhaseWrites(boot, registerBase), WritesOf(ExpectedSetA(0x00800000, size, boot.sc(0x0C) & ~0x10000000u)),
                       std::to_string(size.megabytes) + " MiB");
    EXPECT_TRUE(boot.chip->memoryController().trained());
  }
}

INSTANTIATE_TEST_SUITE_P(
    StrapsAndSizes, Class40OnModel,
    ::testing::Values(Class40Case{0x00000000, 128, 0}, Class40Case{0x00000000, 256, 1},
                      Class40Case{0x00800000, 512, 2}, Class40Case{0x00800000, 1024, 3},
                      Class40Case{0x01000000, 128, 0}, Class40Case{0x01000000, 256, 1},
                      Class40Case{0x01800000, 512, 2}, Class40Case{0x01800000, 1024, 3}),
    [](const auto& info) {
      return std::string(info.param.strap & 0x01000000 ? "SetB" : "SetA") +
             (info.param.strap & 0x00800000 ? "Clock23" : "") + std::to_string(info.param.megabytes) + "MiB";
    });

struct EarlyCase {
  const char* revision;
  bool calibration;
};

class EarlyOnModel : public ::testing::TestWithParam<EarlyCase> {};

TEST_P(EarlyOnModel, ColdBootTrainsTheMemoryAndShowsTheWarmScreen) {
  const EarlyCase& c = GetParam();
  Boot boot = BootWith({{"chip.revision", c.revision},
                        {"chip.memory_running", "0"},
                        {"chip.early_calibration", c.calibration ? "1" : "0"}});
  EXPECT_TRUE(boot.chip->memoryController().trained());
  if (c.calibration) {
    // The default eye's early window is 24-56: seven sixteenths in is 38.
    EXPECT_EQ(boot.mc(0x68), 38u * 0x01010101u);
  }
  EXPECT_TRUE(SameScreen(boot.screen(), WarmScreen(c.revision)));
  bool ownFlags = std::string(c.revision) < "0x10";
  EXPECT_EQ((ownFlags ? boot.mc(0x140) : boot.sc(0x40)) & 0xC0, 0xC0u);
  EXPECT_TRUE(ErrorCodes(boot).empty());
}

INSTANTIATE_TEST_SUITE_P(Revisions, EarlyOnModel,
                         ::testing::Values(EarlyCase{"0x0F", false}, EarlyCase{"0x0F", true},
                                           EarlyCase{"0x10", false}, EarlyCase{"0x10", true}),
                         [](const auto& info) {
                           return std::string("Revision") + (info.param.revision + 2) +
                                  (info.param.calibration ? "Calibrated" : "");
                         });

// Many drawn eyes, soft edges included: every cold boot of both calibrating paths ends trained.
class DramSeedOnModel : public ::testing::TestWithParam<int> {};

TEST_P(DramSeedOnModel, ColdBootsOfBothClassesTrain) {
  std::string seed = std::to_string(GetParam());
  Boot class40 = BootWith({{"chip.memory_running", "0"}, {"chip.strap", "0x01000000"}, {"dram.seed", seed}});
  EXPECT_TRUE(class40.chip->memoryController().trained()) << "class 40";
  EXPECT_TRUE(SameScreen(class40.screen(), WarmScreen("0x41"))) << "class 40";
  Boot early = BootWith({{"chip.revision", "0x10"}, {"chip.memory_running", "0"},
                         {"chip.early_calibration", "1"}, {"dram.seed", seed}});
  EXPECT_TRUE(early.chip->memoryController().trained()) << "early";
  EXPECT_TRUE(SameScreen(early.screen(), WarmScreen("0x10"))) << "early";
}

INSTANTIATE_TEST_SUITE_P(Seeds, DramSeedOnModel, ::testing::Range(1, 25));

class DramEyeFile : public qel::test::TempDirectoryTest {
 protected:
  std::string Eye(const std::string& json) {
    std::string path = PathOf("eye" + std::to_string(files_++) + ".json");
    std::ofstream(path) << json;
    return path;
  }
  int files_ = 0;
};

// Margins 3, 5, 5, 4, 2 at 0x48-0x4C: 0x49 wins; the clock delay passing at 0x05-0x10 (and at
// 0x1C, where the first sweep runs) is centred at 0x0B.
TEST_F(DramEyeFile, Class40SweepsLandWhereTheirEdgeCasesSay) {
  std::string eye = Eye(R"({"class40": {
      "data_delay": {"windows": [["0x48", "0x4C"]],
                     "margins": {"0x48": 3, "0x49": 5, "0x4A": 5, "0x4B": 4, "0x4C": 2}},
      "clock_delay": {"windows": [["0x05", "0x10"], ["0x1C", "0x1C"]]}}})");
  Boot boot = BootWith({{"chip.memory_running", "0"}, {"chip.strap", "0x01000000"}, {"dram.eye", eye}}, true);
  EXPECT_EQ(boot.mc(0x2CC), 0x00004949u);
  EXPECT_EQ(boot.mc(0x2C0), 0x00000B06u);
  EXPECT_TRUE(boot.chip->memoryController().trained());
  // Every write of the memory phase is set B's documented sequence, sweeps included (the margins
  // read back are the eye's, written here only to fill the expected reads).
  uint32_t registerBase = RegisterBaseOf(boot.board->trace());
  ASSERT_NE(registerBase, 0u);
  const SetBSweeps sweeps{0x48, 0x4C, {3, 5, 5, 4, 2}, 0x49, 0x05, 0x10, 0x0B};
  ExpectSameAccesses(MemoryPhaseWrites(boot, registerBase),
                     WritesOf(ExpectedColdStart(0x01000000, SizeCase{64, 0}, boot.sc(0x0C) & ~0x10000000u, &sweeps)),
                     "set B on the model");
}

TEST_F(DramEyeFile, EarlyCalibrationLandsSevenSixteenthsIntoItsWindow) {
  std::string eye = Eye(R"({"early": {"delay": {"windows": [[20, 40]]}}})");
  Boot boot = BootWith({{"chip.revision", "0x10"}, {"chip.memory_running", "0"},
                        {"chip.early_calibration", "1"}, {"dram.eye", eye}});
  EXPECT_EQ(boot.mc(0x68), 0x1C1C1C1Cu);
  EXPECT_TRUE(boot.chip->memoryController().trained());
}

// No usable window, or an engine that fails every run: the boot ends, the memory is not trained
// and the screen shows the damage.
TEST_F(DramEyeFile, UntrainableMemoryEndsTheBootUntrainedWithDamage) {
  std::string noWindow = Eye(R"({"class40": {"data_delay": {"windows": []}},
                                 "early": {"delay": {"windows": []}}})");
  const Settings cases[] = {
      {{"chip.strap", "0x01000000"}, {"dram.eye", noWindow}},
      {{"chip.strap", "0x01000000"}, {"chip.fault", "engine-fails"}},
      {{"chip.revision", "0x10"}, {"chip.early_calibration", "1"}, {"dram.eye", noWindow}},
      {{"chip.revision", "0x10"}, {"chip.early_calibration", "1"}, {"chip.fault", "engine-fails"}},
  };
  for (const Settings& c : cases) {
    Boot boot = BootWith(With({{"chip.memory_running", "0"}}, c));
    std::string what = c.back().first + "=" + c.back().second + " on " + c.front().second;
    EXPECT_FALSE(boot.chip->memoryController().trained()) << what;
    EXPECT_FALSE(SameScreen(boot.screen(), WarmScreen(c.front().first == "chip.revision" ? "0x10" : "0x41")))
        << what;
    EXPECT_LT(boot.boardNs, 10'000'000'000u) << what;
  }
}

// A window narrower than the 10 settings the early calibration asks for is never accepted: its
// repeated scans give up after their bound, and the delay still goes seven sixteenths into what
// passed, where this memory works.
TEST_F(DramEyeFile, EarlyWindowTooNarrowGivesUpButPlacesTheDelayInIt) {
  std::string eye = Eye(R"({"early": {"delay": {"windows": [[30, 34]]}}})");
  Boot boot = BootWith({{"chip.revision", "0x10"}, {"chip.memory_running", "0"},
                        {"chip.early_calibration", "1"}, {"dram.eye", eye}});
  auto errors = ErrorCodes(boot);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "early delay calibration");
  EXPECT_EQ(boot.mc(0x68), 31u * 0x01010101u);
  EXPECT_TRUE(boot.chip->memoryController().trained());
  EXPECT_LT(boot.boardNs, 3'500'000'000u);
}

// A chip that acknowledges no key: the memory phase costs at most 100 ms more than a warm boot,
// the key wait is named in one error status code, and the boot sets its mode as usual.
TEST(DramOnModel, KeysNeverAcknowledgedCostLittle) {
  for (const char* revision : {"0x41", "0x10"}) {
    Boot warm = BootWith({{"chip.revision", revision}});
    Boot dead = BootWith({{"chip.revision", revision}, {"chip.memory_running", "0"}, {"chip.fault", "keys"}});
    EXPECT_LT(dead.boardNs - warm.boardNs, 100'000'000u) << revision;
    auto errors = ErrorCodes(dead);
    ASSERT_EQ(errors.size(), 1u) << revision;
    EXPECT_EQ(errors[0].type, 0x80000002u);
    EXPECT_EQ(errors[0].value, 0x01030006u);
    EXPECT_EQ(errors[0].text, std::string(revision) == "0x41" ? "system-control key" : "early access key");
    EXPECT_EQ(dead.chip->crtc(0x00), warm.chip->crtc(0x00)) << revision;  // the mode was set
  }
}

// An engine that never finishes: the memory phase ends at its 8 s deadline, not after the
// engine's 1.5 s per run for every candidate setting.
class EngineStuckOnModel : public ::testing::TestWithParam<Settings> {};

TEST_P(EngineStuckOnModel, EndsThePhaseAtItsDeadline) {
  Boot boot = BootWith(With({{"chip.memory_running", "0"}, {"chip.fault", "engine-stuck"}}, GetParam()));
  EXPECT_GE(boot.boardNs, 8'000'000'000u);
  EXPECT_LT(boot.boardNs, 8'200'000'000u);
  auto errors = ErrorCodes(boot);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "test engine");
  EXPECT_FALSE(boot.chip->memoryController().trained());
}

INSTANTIATE_TEST_SUITE_P(Classes, EngineStuckOnModel,
                         ::testing::Values(Settings{{"chip.strap", "0x01000000"}},
                                           Settings{{"chip.revision", "0x10"}, {"chip.early_calibration", "1"}}),
                         [](const auto& info) { return info.index == 0 ? "Class40SetB" : "EarlyCalibrated"; });

// Failed interface starts are retried until one succeeds, and the memory still trains.
TEST(DramOnModel, FailedInterfaceStartsAreRetried) {
  Boot boot = BootWith({{"chip.memory_running", "0"}, {"chip.strap", "0x01000000"},
                        {"dram.interface_failures", "5"}});
  EXPECT_TRUE(boot.chip->memoryController().trained());
  EXPECT_TRUE(ErrorCodes(boot).empty());
}

}  // namespace
}  // namespace dramtest
