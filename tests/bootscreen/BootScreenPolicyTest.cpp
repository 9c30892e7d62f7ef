// The boot-screen policy on the virtual board. A whole boot shows the default screen; the table
// of setups boots a board and then runs the policy once more on its own, so that the trace slice
// holds exactly what the policy drew and the PCD tokens start from values it would never write.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "LogoSupport.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/BootScreenPolicy.h"
#include "board/flash/BuiltinLogo.h"

namespace {

using namespace logotest;

const std::string InitialisingLine = "  System Initializing...";  // with the third dot drawn over

Picture BuiltinPicture() {
  static const board::RgbImage picture = board::BuiltinLogoPicture();
  return [](unsigned x, unsigned y) { return picture.pixels[size_t{y} * Width + x] & 0xFFFFFF; };
}

// Cells that the policy did not draw show what lay under them: the picture or nothing.
::testing::AssertionResult LeftAlone(const Frame& frame, unsigned first, unsigned last, unsigned row,
                                     bool logo) {
  if (!logo) return CellsUntouched(frame, first, last, row);
  Picture picture = BuiltinPicture();
  for (unsigned y = 19 * row + 8; y < 19 * row + 27; y++) {
    for (unsigned x = 8 * first; x < 8 * last + 8; x++) {
      if (frame.at(x, y) != picture(x, y)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") of row " << row
                                             << " was drawn over";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

using Settings = std::vector<std::pair<std::string, std::string>>;

std::unique_ptr<board::VirtualBoard> Booted(const Settings& settings) {
  board::BoardSettings s;
  for (const auto& [k, v] : settings) s.set(k, v);
  auto b = std::make_unique<board::VirtualBoard>(s);
  b->boot();
  b->makeCurrent();
  return b;
}

struct BootCase {
  const char* what;
  Settings settings;
  bool logo;
  uint8_t text, second;
};

void PrintTo(const BootCase& c, std::ostream* os) { *os << c.what; }

class BootScreenDefault : public ::testing::TestWithParam<BootCase> {};

TEST_P(BootScreenDefault, WholeBootShowsTheScreen) {
  const BootCase& c = GetParam();
  auto b = Booted(c.settings);
  Frame frame(static_cast<uint32_t>(b->pcd().get(PCD_FRAME_BUFFER_BASE)));
  frame.apply(b->trace().entries());
  EXPECT_EQ(b->pcd().get(PCD_TEXT_ATTRIBUTE), c.text);
  EXPECT_EQ(b->pcd().get(PCD_SECOND_TEXT_ATTRIBUTE), c.second);
  if (c.logo) {
    EXPECT_TRUE(LinesShow(frame, BuiltinPicture(), 0, 19 * 38 + 7));
  } else {
    EXPECT_FALSE(LinesShow(frame, BuiltinPicture(), 0, 7));
  }
  EXPECT_TRUE(TextShows(frame, 0, 38, InitialisingLine, c.text));
  EXPECT_TRUE(TextShows(frame, 112, 39, "ZIVAR", c.text));
  EXPECT_TRUE(TextShows(frame, 117, 39, " DAZAR", c.text));
  if (c.logo) {
    EXPECT_TRUE(LeftAlone(frame, 24, 127, 38, true));
    EXPECT_TRUE(LeftAlone(frame, 0, 111, 39, true));
    EXPECT_TRUE(LeftAlone(frame, 123, 127, 39, true));
  }
}

INSTANTIATE_TEST_SUITE_P(
    BootScreen, BootScreenDefault,
    ::testing::Values(BootCase{"the board's own setup", {}, true, 0xF0, 0xF0},
                      BootCase{"setup colours",
                               {{"var.Setup.8", "0x0E"}, {"var.Setup.9", "0x01"}},
                               true, 0xE1, 0xE1},
                      BootCase{"setup colours, fingerprint mismatch",
                               {{"var.Setup.8", "0x0E"}, {"var.Setup.9", "0x01"},
                                {"flash.fingerprint", "mismatch"}},
                               false, 0xF0, 0xE1}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The colours and the logo step both depend on the fingerprint, but flash reads have no side
// effects: one check per boot answers both, so the main window, which a check without a default
// logo file scans whole, is scanned at most once. Each scan reads the window's first position once.
TEST(BootScreenFingerprint, MainWindowIsScannedAtMostOncePerBoot) {
  const struct {
    const char* what;
    Settings settings;
    size_t scans;
  } cases[] = {
      {"the board's own setup", {}, 1},
      {"fingerprint mismatch", {{"flash.fingerprint", "mismatch"}}, 1},
      {"no main volume", {{"flash.main", "absent"}}, 1},
      {"logo off by Setup, colours still checked", {{"var.Setup.3801", "0"}}, 1},
      {"QuorvinSetup unreadable: only the logo step asks", {{"var.QuorvinSetup", "absent"}}, 1},
      {"no variable interface: only the logo step asks", {{"ppi.variables", "absent"}}, 1},
      {"QuorvinSetup byte 81 is 0: nobody asks", {{"var.QuorvinSetup.81", "0"}}, 0},
      {"fingerprint not compared", {{"flash.fingerprint", "unchecked"}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = Booted(c.settings);
    EXPECT_EQ(ReadsIn(b->trace().entries(), MAIN_FIRMWARE_WINDOW_START, MAIN_FIRMWARE_WINDOW_START + 1),
              c.scans);
  }
}

constexpr uint8_t TextSentinel = 0x5A, SecondSentinel = 0x5B;

struct PolicyCase {
  const char* what;
  Settings settings;
  std::optional<uint8_t> text, second;  // nothing: the token is not written
  uint8_t drawn;                        // attribute of the strings drawn
  bool logo, line, zivar, dazar;
  bool console = true;
  bool fingerprintExamined = true;
};

const PolicyCase PolicyCases[] = {
    {"setup as stored", {}, 0xE1, 0xE1, 0xE1, true, true, true, true},
    {"fingerprint mismatch", {{"flash.fingerprint", "mismatch"}}, 0xF0, 0xE1, 0xF0, false, true, true, true},
    {"QuorvinSetup byte 81 is 0", {{"var.QuorvinSetup.81", "0"}}, 0xF0, 0xF0, 0xF0, false, true, true, true,
     true, false},
    {"only the low nibbles count", {{"var.Setup.8", "0x1F"}, {"var.Setup.9", "0xF2"}}, 0xF2, 0xF2, 0xF2,
     true, true, true, true},
    {"initialising line off", {{"var.Setup.11", "0"}}, 0xE1, 0xE1, 0xE1, true, false, true, true},
    {"logo off by Setup", {{"var.Setup.3801", "0"}}, 0xE1, 0xE1, 0xE1, false, true, true, true},
    {"Setup's logo byte 0 but QuorvinSetup unreadable",
     {{"var.Setup.3801", "0"}, {"var.QuorvinSetup", "absent"}}, 0xF0, 0xF0, 0xF0, true, true, true, true},
    {"IntelSetup larger than its buffer", {{"var.IntelSetup.size", "557"}}, 0xE1, 0xE1, 0xE1, true, true,
     false, true},
    {"both markers switched off", {{"var.IntelSetup.215", "0"}, {"var.Setup.320", "0"}}, 0xE1, 0xE1, 0xE1,
     true, true, false, false},
    {"no variable interface", {{"ppi.variables", "absent"}}, std::nullopt, std::nullopt, 0xF0, true, true,
     false, false},
    {"every variable read fails", {{"ppi.variables", "fail"}}, 0xF0, 0xF0, 0xF0, true, true, false, false},
    {"Setup absent", {{"var.Setup", "absent"}}, 0xF0, 0xF0, 0xF0, true, true, true, false},
    {"Setup larger than its buffer", {{"var.Setup.size", "3804"}}, 0xF0, 0xF0, 0xF0, true, true, true,
     false},
    // The three reads share one buffer, so a short variable lies over the previous one's bytes.
    {"IntelSetup too short for byte 215, over a Setup whose byte 215 is set",
     {{"var.Setup.215", "1"}, {"var.IntelSetup.size", "100"}}, 0xE1, 0xE1, 0xE1, true, true, false, true},
    {"QuorvinSetup too short for byte 81, over a Setup whose byte 81 is 0",
     {{"var.Setup.81", "0"}, {"var.QuorvinSetup.size", "50"}}, 0xE1, 0xE1, 0xE1, true, true, true, true},
    {"Setup too short for its logo and marker bytes", {{"var.Setup.size", "12"}}, 0xE1, 0xE1, 0xE1, true,
     true, true, false},
    {"Setup too short for its background byte", {{"var.Setup.9", ""}, {"var.Setup.size", "9"}}, 0xE0, 0xE0, 0xE0, true, true,
     true, false},
    {"console missing", {{"pei.install_ppi_status", "0x80000009"}}, 0xE1, 0xE1, 0xE1, false, false, false,
     false, false},
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.what; }

class BootScreenPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(BootScreenPolicy, SetupDecidesWhatIsDrawnAndInWhichColours) {
  const PolicyCase& c = GetParam();
  // Setup colours 0xE1 unless the case says otherwise; an empty value leaves the key unset.
  std::map<std::string, std::string> merged = {{"var.Setup.8", "0x0E"}, {"var.Setup.9", "0x01"}};
  for (const auto& [k, v] : c.settings) merged[k] = v;
  Settings settings;
  for (const auto& [k, v] : merged) {
    if (!v.empty()) settings.emplace_back(k, v);
  }
  auto b = Booted(settings);
  b->pcd().set(PCD_TEXT_ATTRIBUTE, TextSentinel);
  b->pcd().set(PCD_SECOND_TEXT_ATTRIBUTE, SecondSentinel);
  uint32_t base = static_cast<uint32_t>(b->pcd().get(PCD_FRAME_BUFFER_BASE));
  size_t mark = b->trace().size();
  ApplyBootScreenPolicy(b->pei().services());
  auto slice = b->trace().since(mark);
  Frame frame(base);
  frame.apply(slice);

  EXPECT_EQ(b->pcd().get(PCD_TEXT_ATTRIBUTE), c.text.value_or(TextSentinel));
  EXPECT_EQ(b->pcd().get(PCD_SECOND_TEXT_ATTRIBUTE), c.second.value_or(SecondSentinel));
  if (!c.console) {
    EXPECT_EQ(frame.pixelWrites, 0u);
    return;
  }
  EXPECT_TRUE(frame.stray.empty());
  if (c.logo) {
    EXPECT_TRUE(LinesShow(frame, BuiltinPicture(), 0, 7));
  } else {
    EXPECT_TRUE(LinesUntouched(frame, 0, 7));
  }
  if (c.line) {
    EXPECT_TRUE(TextShows(frame, 0, 38, InitialisingLine, c.drawn));
    EXPECT_TRUE(LeftAlone(frame, 24, 127, 38, c.logo));
  } else {
    EXPECT_TRUE(LeftAlone(frame, 0, 127, 38, c.logo));
  }
  if (c.zivar) {
    EXPECT_TRUE(TextShows(frame, 112, 39, "ZIVAR", c.drawn));
  } else {
    EXPECT_TRUE(LeftAlone(frame, 112, 116, 39, c.logo));
  }
  if (c.dazar) {
    EXPECT_TRUE(TextShows(frame, 117, 39, " DAZAR", c.drawn));
  } else {
    EXPECT_TRUE(LeftAlone(frame, 117, 122, 39, c.logo));
  }
  EXPECT_TRUE(LeftAlone(frame, 0, 111, 39, c.logo));
  EXPECT_TRUE(LeftAlone(frame, 123, 127, 39, c.logo));
  // The logo volume and everything above it; the main window lies below.
  EXPECT_EQ(ReadsIn(slice, MAIN_FIRMWARE_WINDOW_END - 16, 0xFFFFFFFF) > 0, c.fingerprintExamined);
}

INSTANTIATE_TEST_SUITE_P(BootScreen, BootScreenPolicy, ::testing::ValuesIn(PolicyCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
