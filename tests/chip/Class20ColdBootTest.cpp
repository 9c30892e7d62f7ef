// Cold boots of the revision-0x20 class: the module's start-up and calibration on the modelled
// controller, from the default, seeded and hand-made eyes. A trained boot shows the warm boot's
// screen pixel for pixel; the eyes made for the searches' edge cases end where the searches'
// rules say.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/chip/ChipRegisterNames.h"
#include "board/chip/GraphicsChip.h"
#include "board/display/Scanout.h"
#include "board/image/PngImage.h"
#include "fonts/TempDirectory.h"
#include "tools/qelboard/BootActions.h"

using namespace board;

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

constexpr uint32_t Ddr2 = 1u << 24;
constexpr uint32_t ClockChoice = 1u << 23;

// `traced` false: a boot that runs to the memory phase's deadline makes millions of accesses that
// nothing reads back.
std::unique_ptr<VirtualBoard> Booted(Settings settings, bool traced = true) {
  BoardSettings s;
  s.set("chip.revision", "0x30");
  for (const auto& [k, v] : settings) s.set(k, v);
  auto b = std::make_unique<VirtualBoard>(s);
  b->trace().setRecording(traced);
  b->makeCurrent();
  EXPECT_EQ(b->boot(), EFI_SUCCESS);
  return b;
}

Settings Cold(uint32_t strap, Settings more = {}) {
  Settings s = {{"chip.memory_running", "0"}, {"chip.strap", std::to_string(strap)}};
  s.insert(s.end(), more.begin(), more.end());
  return s;
}

GraphicsChip& Chip(VirtualBoard& b) { return *b.component<GraphicsChip>(); }
uint32_t Mc(VirtualBoard& b, uint32_t offset) { return Chip(b).memoryController().peek(offset); }

std::vector<uint32_t> Screen(VirtualBoard& b) {
  const GraphicsChip& chip = Chip(b);
  return ScanOut(chip, DecodeDisplay(chip)).pixels;
}

const std::vector<uint32_t>& WarmScreen() {
  static const std::vector<uint32_t> screen = [] {
    auto b = Booted({});
    return Screen(*b);
  }();
  return screen;
}

nlohmann::json Report(VirtualBoard& b) {
  nlohmann::json report;
  qelboard::AddDramReport(b, report);
  return report["dram"];
}

// Boots whose files (eyes for dram.eye, plots) go into a directory of the test's own.
class Class20Files : public qel::test::TempDirectoryTest {
 protected:
  // An eye file for dram.eye.
  std::string EyeFile(const std::string& json) {
    std::string path = PathOf("class20-eye.json");
    std::ofstream(path) << json;
    return path;
  }
};

void ExpectTrainedWithTheWarmScreen(VirtualBoard& b, const std::string& what) {
  nlohmann::json dram = Report(b);
  EXPECT_TRUE(dram["trained"].get<bool>()) << what;
  EXPECT_TRUE(dram["gave_up"].is_null()) << what << ": " << dram["gave_up"];
  EXPECT_EQ(Chip(b).systemControl().peek(sc::Handshake), 0xC0u) << what;
  EXPECT_TRUE(Screen(b) == WarmScreen()) << what << ": the screen differs from the warm boot's";
}

struct ColdCase {
  bool ddr2;
  uint32_t s;
  bool clockChoice;  // MC 0x7C powers on with 0x02 in bits 24-31
  bool bit23;
  bool keepsBit10;
};

std::string Name(const ColdCase& c) {
  return std::string(c.ddr2 ? "Ddr2" : "Ddr3") + "S" + std::to_string(c.s) + (c.clockChoice ? "Mc7c02" : "Mc7c00") +
         (c.bit23 ? "Bit23" : "") + (c.keepsBit10 ? "KeepsBit10" : "DropsBit10");
}

class Class20ColdBoot : public ::testing::TestWithParam<ColdCase> {};

TEST_P(Class20ColdBoot, TrainsAndShowsTheWarmScreen) {
  const ColdCase& c = GetParam();
  uint32_t strap = (c.ddr2 ? Ddr2 : 0) | c.s << 25 | (c.bit23 ? ClockChoice : 0);
  auto b = Booted(Cold(strap, {{"chip.mc7c_power_on", c.clockChoice ? "0x02000000" : "0"},
                               {"chip.keeps_mc04_bit10", c.keepsBit10 ? "1" : "0"}}));
  ExpectTrainedWithTheWarmScreen(*b, Name(c));
  EXPECT_EQ(Chip(*b).systemControl().peek(sc::MemoryClock), c.clockChoice && c.bit23 ? 0x01D0u : 0x03F1u);
  nlohmann::json dram = Report(*b);
  EXPECT_EQ(dram["type"], c.ddr2 ? "ddr2" : "ddr3");
  EXPECT_EQ(dram["timing_selector"], c.s);
  EXPECT_EQ(dram["phase_search"], c.keepsBit10 ? "phase-offset" : "delay-phase");
  EXPECT_EQ(Mc(*b, mc::Interface) >> 8 & 0x3F, c.keepsBit10 ? 0x20u | 16 : 0u)
      << "the offset search leaves bit 13 and the first field above 64000 after field 31";
  EXPECT_EQ(Mc(*b, 0x6C), c.keepsBit10 ? 0x2312u : 0x23u);
  EXPECT_EQ(Mc(*b, mc::PhyControl), 0x50C0u);
  // The default eye: phase A 40, the delay group 1 (10 sub-settings against group 0's 9).
  EXPECT_EQ(Mc(*b, mc::DelayWord) & 0xFF, 40u);
  EXPECT_EQ(Mc(*b, mc::DelayWord) >> 8 & 0xFF, 67u) << "22 + 5 past 40 (mode 1), or 62 stepped on to 67 (mode 0)";
  EXPECT_EQ(Mc(*b, mc::DelayControl) & 0x1F, 0x10u);
  EXPECT_EQ(dram["delay_group"]["group"], 1);
  EXPECT_EQ(dram["lane_setting"]["setting"], Mc(*b, mc::DelayControl) >> 16 & 31);
}

std::vector<ColdCase> ColdCases() {
  std::vector<ColdCase> cases;
  for (bool ddr2 : {false, true}) {
    for (uint32_t s = 0; s < 4; s++) {
      // Strap bit 23 set, with and without MC 0x7C's 0x02 choice (the rest of the choice's table
      // is the board-model tests').
      for (bool choice : {false, true}) {
        for (bool keeps : {false, true}) cases.push_back({ddr2, s, choice, true, keeps});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Class20, Class20ColdBoot, ::testing::ValuesIn(ColdCases()),
                         [](const auto& info) { return Name(info.param); });

TEST(Class20ColdBootSizes, SizeCodeAndSizeByteFollowTheFittedMemory) {
  struct Case {
    bool ddr2;
    const char* megabytes;
    uint32_t config;  // MC 0x04 bits 0-1 and 5
    uint32_t sizeByte;
  } cases[] = {
      {true, "64", 0x00, 0x16},   {true, "128", 0x21, 0x1B},  {true, "256", 0x22, 0x2B},
      {true, "512", 0x23, 0x3F},  {true, "1024", 0x23, 0x3F}, {false, "64", 0x21, 0x22},
      {false, "128", 0x21, 0x22}, {false, "256", 0x22, 0x3F}, {false, "512", 0x23, 0x00},
      {false, "1024", 0x23, 0x00},
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.ddr2 ? "DDR2 " : "DDR3 ") + c.megabytes + " MiB";
    auto b = Booted(Cold(c.ddr2 ? Ddr2 : 0, {{"chip.dram_mb", c.megabytes}}));
    ExpectTrainedWithTheWarmScreen(*b, what);
    EXPECT_EQ(Mc(*b, mc::Config) & 0x23, c.config) << what;
    EXPECT_EQ(Mc(*b, mc::TimingB) & 0xFF, c.sizeByte) << what;
    EXPECT_EQ(Report(*b)["size_code"], c.config & 3) << what;
  }
}

// Eyes drawn from seeds, rotating through the memory types, selectors and searches.
TEST(Class20ColdBootSeeds, ManySeedsTrainWithTheWarmScreen) {
  for (uint32_t seed = 1; seed <= 24; seed++) {
    uint32_t strap = (seed & 1 ? Ddr2 : 0) | (seed >> 1 & 3) << 25;
    auto b = Booted(Cold(strap, {{"dram.seed", std::to_string(seed)},
                                 {"chip.keeps_mc04_bit10", seed % 3 ? "1" : "0"}}));
    ExpectTrainedWithTheWarmScreen(*b, "seed " + std::to_string(seed));
  }
}

using Class20ColdBootGivesUp = Class20Files;
TEST_F(Class20ColdBootGivesUp, EndsBoundedUntrainedWithDamage) {
  struct Case {
    Settings settings;
    const char* wait;
  } cases[] = {
      {{{"dram.eye", EyeFile(R"({"class20": {"phase": {"windows": []}}})")}}, "delay-line rescan"},
      {{{"chip.fault", "measure-stuck"}}, "phase-offset measurement"},
  };
  for (const Case& c : cases) {
    auto b = Booted(Cold(0, c.settings));
    nlohmann::json dram = Report(*b);
    EXPECT_FALSE(dram["trained"].get<bool>()) << c.wait;
    EXPECT_EQ(dram["gave_up"], c.wait);
    EXPECT_LT(b->clock().microseconds(), 10000000u) << "within the memory phase's deadline";
    EXPECT_GT(dram["damaged_writes"].get<uint64_t>(), 0u) << c.wait;
    EXPECT_FALSE(Screen(*b) == WarmScreen()) << c.wait;
  }
}

// The phase search's rules on eyes made for them: phase A from the scan, phase B from A (mode 0
// when the controller drops MC 0x04 bit 10, N = 0x58 = 88, N/4 = 22).
using Class20ColdBootPhases = Class20Files;
TEST_F(Class20ColdBootPhases, SearchesEndWhereTheirRulesSay) {
  struct Case {
    const char* what;
    const char* phase;
    bool keepsBit10;
    uint32_t a, b;
  } cases[] = {
      // Phase B stepping: 66 + 22 = 88 wraps to 0 and steps to 5; 2 to 7; 7 stays; 8 to 16; 15 to 20.
      {"B 0 steps to 5", R"({"windows": [[62, 70]]})", false, 66, 5},
      {"B 2 steps to 7", R"({"windows": [[64, 72]]})", false, 68, 7},
      {"B 7 stays", R"({"windows": [[69, 77]]})", false, 73, 7},
      {"B 8 steps to 16", R"({"windows": [[70, 78]]})", false, 74, 16},
      {"B 15 steps to 20", R"({"windows": [[77, 85]]})", false, 81, 20},
      {"mode 1 puts B 27 past A", R"({"windows": [[62, 70]]})", true, 66, 5},
      // Phase 0 passes: the scan runs on from 16 to N + 15; the window 0-10 is seen at 88-98.
      {"pass at phase 0", R"({"windows": [[0, 10]]})", false, 5, 32},
      {"third exact result ends the scan", R"({"windows": [[20, 50]], "exact": [22, 24, 26, 44]})", false, 26, 53},
      {"two exact results do not", R"({"windows": [[20, 50]], "exact": [22, 24]})", false, 35, 64},
      {"two failures after a pass end the scan", R"({"windows": [[20, 30], [33, 45]]})", false, 25, 52},
      {"one failure between passes does not", R"({"windows": [[20, 30], [32, 45]]})", false, 32, 55},
      {"delay line locks at its second enable", R"({"windows": [[30, 50]], "locks_at_enable": 2})", false, 40, 67},
  };
  for (const Case& c : cases) {
    std::string eye = std::string(R"({"class20": {"phase": )") + c.phase + "}}";
    auto b = Booted(Cold(0, {{"dram.eye", EyeFile(eye)}, {"chip.keeps_mc04_bit10", c.keepsBit10 ? "1" : "0"}}));
    EXPECT_EQ(Mc(*b, mc::DelayWord) & 0xFF, c.a) << c.what;
    EXPECT_EQ(Mc(*b, mc::DelayWord) >> 8 & 0xFF, c.b) << c.what;
    ExpectTrainedWithTheWarmScreen(*b, c.what);
  }
}

// Lane-setting windows with no bit skew: one pair of both lanes per listed setting (selector 0).
std::string LaneEye(const std::vector<std::pair<int, std::pair<int, int>>>& windows) {
  std::string list;
  for (const auto& [s, w] : windows) {
    if (!list.empty()) list += ", ";
    list += R"({"setting": )" + std::to_string(s) + R"(, "lanes": {"windows": [[)" + std::to_string(w.first) +
            ", " + std::to_string(w.second) + "]]}}";
  }
  return R"({"class20": {"bit_deskew": {"skew": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},
             "lane_delay": {"settings": [)" + list + "]}}}";
}

using Class20ColdBootLaneSetting = Class20Files;
TEST_F(Class20ColdBootLaneSetting, AWiderWindowAboveSetting20MustBeWiderByTwo) {
  // Best so far: width 11 at s = 4. A width-12 window with the same margin replaces it at s = 20,
  // not at s = 25. The narrow window just before each keeps the scan from skipping that setting.
  struct Case {
    int narrow, wide;
    uint32_t chosen;
  } cases[] = {{24, 25, 4}, {19, 20, 20}};
  for (const Case& c : cases) {
    auto b = Booted(Cold(0, {{"dram.eye", EyeFile(LaneEye({{4, {30, 41}}, {c.narrow, {10, 16}}, {c.wide, {50, 62}}}))}}));
    EXPECT_EQ(Mc(*b, mc::DelayControl) >> 16 & 0xFF, c.chosen) << "wide window at " << c.wide;
    uint32_t centre = c.chosen == 4 ? 36 : 56;
    EXPECT_EQ(Mc(*b, mc::DelayWord) >> 16, centre << 8 | centre) << "upper midpoints";
    ExpectTrainedWithTheWarmScreen(*b, "wide window at " + std::to_string(c.wide));
  }
}

using Class20ColdBootDeskew = Class20Files;
TEST_F(Class20ColdBootDeskew, FieldsForAnAverageLowestOf30) {
  // Lane window 30-60; bits 0 and 8 sit 10 later (lowest 40), bits 1 and 9 10 earlier (lowest
  // 20): avg = 480 / 16 = 30. d = 10 x 19 / 32 = 5: bit 0 -4, bit 8 -4 (-6 limited), bit 1 +3
  // (5 limited), bit 9 +3 (4 limited); the rest 0 on lane 0 and -1 (7) on lane 1.
  auto b = Booted(Cold(0, {{"dram.eye", EyeFile(R"({"class20": {
      "bit_deskew": {"skew": [10, -10, 0, 0, 0, 0, 0, 0, 10, -10, 0, 0, 0, 0, 0, 0]},
      "lane_delay": {"settings": [{"setting": 8, "lanes": {"windows": [[30, 60]]}}]}}})")}}));
  EXPECT_EQ(Mc(*b, mc::DeskewLane0), 4u | 3u << 3);
  uint32_t lane1 = 4u | 3u << 3;
  for (unsigned b8 = 2; b8 < 8; b8++) lane1 |= 7u << (3 * b8);
  EXPECT_EQ(Mc(*b, mc::DeskewLane1), lane1);
  ExpectTrainedWithTheWarmScreen(*b, "deskew avg 30");
}

using Class20ColdBootDelayGroup = Class20Files;
TEST_F(Class20ColdBootDelayGroup, GroupOneWinsOnlyWithMorePassingSubSettings) {
  struct Case {
    const char* groups;
    uint32_t chosen;
  } cases[] = {
      {R"([{"windows": [[0, 8]]}, {"windows": [[0, 9]]}])", 0x10},   // 9 against 10
      {R"([{"windows": [[0, 8]]}, {"windows": [[0, 8]]}])", 0x00},   // 9 against 9
      {R"([{"windows": [[1, 12]]}, {"windows": [[0, 3]]}])", 0x10},  // only group 1 at 0
  };
  for (const Case& c : cases) {
    auto b = Booted(Cold(0, {{"dram.eye", EyeFile(std::string(R"({"class20": {"delay_group": )") + c.groups + "}}")}}));
    EXPECT_EQ(Mc(*b, mc::DelayControl) & 0x1F, c.chosen) << c.groups;
    ExpectTrainedWithTheWarmScreen(*b, c.groups);
  }
}

}  // namespace

namespace {

// The plot draws one grid per search that ran: phase scans and offset scores (offset search), the
// two lane-setting maps, the deskew windows, the centring and the delay groups; a boot that gave
// up in the phase search draws its scans and whatever the rest of the sequence started.
using Class20DramPlot = Class20Files;
TEST_F(Class20DramPlot, DrawsAGridPerSearch) {
  struct Case {
    Settings settings;
    uint32_t minimumHeight, maximumHeight;
  } cases[] = {
      {Cold(0, {{"chip.keeps_mc04_bit10", "1"}}), 1200, 2000},
      {Cold(0, {{"chip.keeps_mc04_bit10", "0"}}), 1100, 1800},
      {Cold(0, {{"dram.eye", EyeFile(R"({"class20": {"phase": {"windows": []}}})")}}), 200, 2000},
  };
  int index = 0;
  for (const Case& c : cases) {
    auto b = Booted(c.settings);
    std::string path = PathOf("class20-plot-" + std::to_string(index++) + ".png");
    std::string error;
    ASSERT_TRUE(qelboard::WriteDramPlot(*b, path, &error)) << error;
    RgbImage image;
    ASSERT_TRUE(ReadPng(path, image, &error)) << error;
    EXPECT_GE(image.width, 960u) << index;
    EXPECT_GE(image.height, c.minimumHeight) << index;
    EXPECT_LE(image.height, c.maximumHeight) << index;
  }
}

}  // namespace

namespace {

// Eyes with the shapes at which the calibration's boundary rules decide, booted on the cold chip
// and compared with final registers worked out by hand from the rules. Every eye has phase A
// 30-50 with no soft edge and no exact result, so the phase search is the same for all: the scan
// sees 30-50 and ends at the second failure (52), phase A = (30 + 50) / 2 = 40; the offset search
// (mode 1) puts phase B at N/4 + 5 past A = 22 + 5 + 40 = 67; MC 0x68 bits 0-15 = 0x4328. Only the
// listed (setting, selector) pairs have lane windows, both data lanes alike, without soft edges.
// DDR3 (strap 0) leaves MC 0x18 bits 0-15 at 0x170, and the default delay groups (group 0 passes
// 0-8, group 1 0-9) make group 1 win: MC 0x18 = selector << 23 | setting << 16 | 0x170.
std::string BoundaryEye(const std::string& skews, const std::string& settings) {
  return R"({"class20": {"phase": {"windows": [[30, 50]], "exact": []},
             "bit_deskew": {"skew": [)" + skews + R"(]},
             "lane_delay": {"settings": [)" + settings + "]}}}";
}
const char* const NoSkew = "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0";

struct BoundaryCase {
  const char* name;
  const char* what;
  std::string eye;
  bool trained;
  uint32_t mc18, mc68, mc80, mc84;
  // A boot that ran to the phase deadline: the rescans take sweep after sweep, so the deadline
  // runs out inside a run of the test engine, whose wait the report names.
  const char* gaveUp = nullptr;
  // A scan that the deadline cut short leaves lane delays that only the timing decides.
  uint32_t mc68Mask = 0xFFFFFFFF;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.what; }

std::vector<BoundaryCase> BoundaryCases() {
  return {
      // Bits 0-6 sit 2, 1, 1, 1, 1, 1, 1 later than lane window 20-40 at setting 0: the deskew
      // scan sees bit 0 at 22-42, bits 1-6 at 21-41, the rest at 20-40 (43 fails after more than
      // ten passes and ends it). Sum of lowest = 16 x 20 + 2 + 6 = 328, avg = 328 / 16 = 20.5,
      // truncated to 20. Bit 0: |20 - 22| x 19 / 32 = 1, avg below lowest: -1 (7); bits 1-6:
      // 19 / 32 = 0; bit 7: 0; lane 1: 0 - 1 = -1 (7) each: MC 0x80 = 7, MC 0x84 = 0xFFFFFF.
      // (Rounded to 21, bit 0 would get 19 / 32 = 0.) Centring: bit 0 moves round(-32 / 19) = -2
      // back to 20-40, bits 1-6 stay at 21-41, so lane 0 passes 21-40 and lane 1 20-40: upper
      // midpoints (21 + 40 + 1) / 2 = 31 and (20 + 40 + 1) / 2 = 30.
      {"HalfStepAverage", "deskew average on a half step", BoundaryEye("2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0",
                                                    R"({"setting": 0, "lanes": {"windows": [[20, 40]]}})"),
       true, 0x00000170, 30u << 24 | 31u << 16 | 0x4328, 7, 0xFFFFFF},
      // Setting 0: 10-30, width 20, margin 1 (nothing marked at 9 or 31): accepted fully, Wfull 20.
      // Setting 1: 41-59, width 18 = Wfull - 2, so 18 + 2 < 20 does not skip it; settings 2 and 3
      // mark 36-40 and 60-64, so its margin is min(41..36: 6, 59..64: 6) = 6 > 1 with the best
      // margin below 8: accepted partly (18 is not above Wfull). Settings 2 and 3 (width 4) are
      // skipped. Setting 1 wins; its window centres at (41 + 59 + 1) / 2 = 50 on both lanes.
      {"WfullLessTwo", "window of Wfull - 2 with a better margin",
       BoundaryEye(NoSkew, R"({"setting": 0, "lanes": {"windows": [[10, 30]]}},
                              {"setting": 1, "lanes": {"windows": [[41, 59]]}},
                              {"setting": 2, "lanes": {"windows": [[36, 40]]}},
                              {"setting": 3, "lanes": {"windows": [[60, 64]]}})"),
       true, 0x00010170, 50u << 24 | 50u << 16 | 0x4328, 0, 0xFFFFFF},
      // Passes at 20-23, one failure at 24, passes at 25-30: the deskew and centring scans count
      // 4 + 6 = 10 passes when 31 fails, which ends them, so 40-44 is never reached. The window
      // 20-30 is 11 settings wide (30 - 20 = 10): enough for both. Deskew: all lowest 20, avg 20:
      // 0 on lane 0, -1 (7) on lane 1. Centring at (20 + 30 + 1) / 2 = 25, which passes.
      {"TenPassesAcrossOneFailure", "two windows one failing setting apart, ten passes",
       BoundaryEye(NoSkew, R"({"setting": 0, "lanes": {"windows": [[20, 23], [25, 30], [40, 44]]}})"),
       true, 0x00000170, 25u << 24 | 25u << 16 | 0x4328, 0, 0xFFFFFF},
      // Selector 1 has windows at odd settings only. Setting 0 passes on selector 0 (30-40), so 1
      // is tried (selector 1: 20-40); 2 passes nowhere, so 3 (10-50, the widest) is skipped; 4
      // (selector 0: 30-40) and 5 (selector 1: 20-44) are tried. The choice: 0/0 width 10 margin 1
      // (full), 1/1 width 20 margin min(1, 40..44: 5) = 1 (full, Wfull 20), 4/0 width 10 skipped
      // (10 + 2 < 20), 5/1 width 24 margin 1 (full). Centre (20 + 44 + 1) / 2 = 32.
      {"OddSettingsOnly", "selector with windows at odd settings only",
       BoundaryEye(NoSkew, R"({"setting": 0, "lanes": {"windows": [[30, 40]]}},
                              {"setting": 4, "lanes": {"windows": [[30, 40]]}},
                              {"setting": 1, "selector": 1, "lanes": {"windows": [[20, 40]]}},
                              {"setting": 3, "selector": 1, "lanes": {"windows": [[10, 50]]}},
                              {"setting": 5, "selector": 1, "lanes": {"windows": [[20, 44]]}})"),
       true, 0x00850170, 32u << 24 | 32u << 16 | 0x4328, 0, 0xFFFFFF},
      // The lanes pass at the odd delays 21-41 only. The lane-setting search empties its window at
      // each failure but keeps counting: the fifth pass (29) and the failure after it end the scan
      // with window 29-29, the only one (setting 0). The deskew and centring scans keep every
      // pass: ten passes (21-39) when 40 fails end them, window 21-39 (width 18). Deskew: avg 21,
      // 0 and -1 (7). Centring: (21 + 39 + 1) / 2 = 30, a failing delay: the memory does not
      // hold data, the group search finds no passing sub-setting and keeps group 0 (0x160).
      {"OddDelaysOnly", "lanes passing at odd delays only",
       BoundaryEye(NoSkew, R"({"setting": 0, "lanes": {"windows": [[21, 21], [23, 23], [25, 25], [27, 27], [29, 29],
                              [31, 31], [33, 33], [35, 35], [37, 37], [39, 39], [41, 41]]}})"),
       false, 0x00000160, 30u << 24 | 30u << 16 | 0x4328, 0, 0xFFFFFF},
      // A window 10 settings wide (21-30: 30 - 21 = 9; bit 0, 2 later, at 23-32) never qualifies
      // for the deskew: it scans again until the phase deadline. Then the fields stay 0 /
      // 0xFFFFFF (had 9 been enough: avg (16 x 21 + 2) / 16 = 21, bit 0 2 x 19 / 32 = 1, -1: 7),
      // the centring never scans and sets both lanes to 38, and the group search, whose runs now
      // return at once as failures, keeps group 0: MC 0x18 = 0x160.
      {"TenWide", "window ten settings wide",
       BoundaryEye("2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0",
                   R"({"setting": 0, "lanes": {"windows": [[21, 30]]}})"),
       false, 0x00000160, 38u << 24 | 38u << 16 | 0x4328, 0, 0xFFFFFF, "test engine"},
      // Every bit 11 settings wide (lane window 20-30, bit 0 1 later at 21-31): the deskew takes
      // them (30 - 20 = 10), avg = (15 x 20 + 21) / 16 = 20, bit 0 19 / 32 = 0: fields 0 and
      // 0xFFFFFF, which leave bit 0 at 21-31. The centring's lane 0, where all of bits 0-7 pass,
      // is then 21-30, ten settings wide (30 - 21 = 9): it scans again until the phase deadline
      // and centres on the windows of the scan the deadline cut short (inside both lanes' windows,
      // so the memory holds data). The group search's runs then fail at once: group 0 (0x160).
      // Had nine been enough: lane 0 at (21 + 30 + 1) / 2 = 26, lane 1 at (20 + 30 + 1) / 2 = 25,
      // and group 1 (0x170), with no give-up.
      {"CentringTenWide", "lane window ten settings wide for the centring only",
       BoundaryEye("1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0",
                   R"({"setting": 0, "lanes": {"windows": [[20, 30]]}})"),
       true, 0x00000160, 0x4328, 0, 0xFFFFFF, "test engine", 0xFFFF},
  };
}

class Class20ColdBootBoundaries : public Class20Files, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(Class20ColdBootBoundaries, FinalRegistersAreTheHandWorkedOnes) {
  const BoundaryCase& c = GetParam();
  auto b = Booted(Cold(0, {{"dram.eye", EyeFile(c.eye)}}), false);
  EXPECT_EQ(Mc(*b, mc::DelayControl), c.mc18) << c.what;
  EXPECT_EQ(Mc(*b, mc::DelayWord) & c.mc68Mask, c.mc68) << c.what;
  EXPECT_EQ(Mc(*b, mc::DeskewLane0), c.mc80) << c.what;
  EXPECT_EQ(Mc(*b, mc::DeskewLane1), c.mc84) << c.what;
  nlohmann::json dram = Report(*b);
  EXPECT_EQ(dram["gave_up"], c.gaveUp ? nlohmann::json(c.gaveUp) : nlohmann::json()) << c.what;
  if (c.trained && !c.gaveUp) {
    ExpectTrainedWithTheWarmScreen(*b, c.what);
  } else {
    EXPECT_EQ(dram["trained"].get<bool>(), c.trained) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Eyes, Class20ColdBootBoundaries, ::testing::ValuesIn(BoundaryCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
