// The revision-0x20 class's memory model driven register by register, without the module: what
// starts its memory, the phase status, the phase-offset measurement, the lane, bit and deskew
// windows, the delay groups, the narrow DDR2 organisation and the class-20 part of the eye.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "board/dram/Class20Eye.h"
#include "chip/DramModelSupport.h"

using namespace board;
using drammodel::DramChip;

namespace {

// Strap bit 24 selects DDR2 and a clear bit selects DDR3. Tests that need a timing selector put it
// in the strap bits above, as s << 25.
constexpr uint32_t Ddr2 = 1u << 24;
// Length of the delay line, 88 steps. It goes into the low bits of the delay-line word, and phases
// are counted modulo it, so phase 88 is phase 0 again.
constexpr uint32_t N = 0x58;

// With no eye JSON the configuration keeps the eye it came with, which is the default eye whose
// windows the later tests quote.
GraphicsChipConfig Class20(uint32_t strap, const char* eyeJson = nullptr, uint32_t megabytes = 64) {
  GraphicsChipConfig c = drammodel::Cold(0x30, strap, megabytes);
  if (eyeJson) c.memory.eye = DramEye::FromJson(nlohmann::json::parse(eyeJson));
  return c;
}

// The words the fitted memory needs (its type and timing selector s).
struct Words {
  // The four words differ by memory type, and timingB and mode also by s. A chip strapped for one
  // s must be loaded with the words of that same s.
  uint32_t timingA, timingB, mode, ext;
};
// DDR3 with s = 1 gives timingB 0xCC00963F | 3 << 16 | 6 << 19 = 0xCC33963F and mode 0x04001620;
// from s = 2 on, the s & 2 terms add as well, so the mode becomes 0x04081630. DDR2 with s = 1
// gives 0xCC22B03F and mode 0xC53.
Words WordsOf(bool ddr2, uint32_t s) {
  if (ddr2) return {0x33302714, 0xCC00B03Fu | (0x11u * (s + 1)) << 16, 0xC03u | (s | 4) << 4, 0x40};
  return {0x33302825, 0xCC00963Fu | (s + 2) << 16 | ((s & 2) + 6) << 19,
          0x04001600u | (s + 1) << 4 | (s & 2) << 18, 0};
}

class Class20Chip : public DramChip {
 public:
  using DramChip::DramChip;

  // One enable of the delay line: its scan length with the enable pair clear, then set, so that
  // it is a new enable even on a line that already runs.
  void enableDelayLine() {
    // Writes 0x34C58 and then 0xF4C58. The first write clears the enable pair, so the second is a
    // clear-to-set change; repeating the second alone would not count as another enable.
    mc(mc::DelayLine, 0x34C00 | N);
    mc(mc::DelayLine, 0x34C00 | N | 0xC0000);
  }
  // Writing a mode word changes nothing in the memory until a command loads it: command 1 loads
  // the mode word, command 3 the extended one. The DLL reset is bit 8 of the first load, and the
  // final load repeats the mode with that bit clear. Passing dllReset = false leaves the memory
  // not running.
  void loadMode(uint32_t mode, uint32_t ext, bool dllReset = true) {
    if (dllReset) {
      mc(mc::ModeWord, mode | 0x100);
      mc(mc::ModeCommand, 1);
    }
    mc(mc::ExtendedModeWord, ext);
    mc(mc::ModeCommand, 3);
    mc(mc::ModeWord, mode);
    mc(mc::ModeCommand, 1);
  }
  // Phase A and B applied by the bit-15 pulse, the lane delays alongside.
  void phases(uint32_t a, uint32_t b, uint32_t lane0 = 40, uint32_t lane1 = 41) {
    // Phase A is in bits 0-7, B in 8-15, and the lane delays in 16-23 and 24-31. The start values
    // 40, 67, 40, 41 pack to 0x29284328.
    mc(mc::DelayWord, lane1 << 24 | lane0 << 16 | b << 8 | a);
    // The control word is read back so that the pulse leaves the lane setting, selector and delay
    // group as they were. The new phases count from the write that clears bit 15.
    uint32_t control = mc(mc::DelayControl);
    mc(mc::DelayControl, control | 0x8000);
    mc(mc::DelayControl, control & ~0x8000u);
  }
  // This replaces the whole control word and takes effect without a bit-15 pulse. Setting 9 with
  // selector 1 writes 0x00890130. Bit 4 of group picks the delay group and the bits below it the
  // sub-setting, so the default 0x10 is group 1 at sub-setting 0.
  void laneSetting(uint32_t s, uint32_t selector, uint32_t group = 0x10) {
    mc(mc::DelayControl, selector << 23 | s << 16 | 0x120 | group);
  }
  // The status byte is bits 16-23 of the register; the cast drops what lies above it.
  uint8_t status() { return static_cast<uint8_t>(mc(mc::PhaseStatus) >> 16); }

  // The controller's words for the type (this test's own copy of the memory's documentation),
  // with the size code and size byte of 64 MiB.
  void controllerWords(bool ddr2) {
    // Pairs of register offset and value needed by both memory types. The spoil cases of the first
    // test change several of these one at a time and expect every read to fail.
    const uint32_t shared[][2] = {{0x08, 0x0090040F}, {0x20, 0xE2}, {0x24, 0}, {0x38, 0},
                                  {0x50, 0},          {0x54, 0},    {0x6C, 0x2312}, {0x88, 0x89}};
    // The two types differ in the configuration word, the pad words at 0x40-0x48 and MC 0x4C. A
    // wrong pad word gives occasional transfer errors, whereas wrong type bits in MC 0x04 fail all
    // reads.
    const uint32_t ddr2Words[][2] = {{0x04, 0x510}, {0x40, 0xFF808000}, {0x44, 0x88848466}, {0x48, 0x44440008}, {0x4C, 0}};
    const uint32_t ddr3Words[][2] = {{0x04, 0x531}, {0x40, 0xFF444444}, {0x44, 0x22222222}, {0x48, 0x22222222}, {0x4C, 2}};
    for (const auto& w : shared) mc(w[0], w[1]);
    for (const auto& w : ddr2 ? ddr2Words : ddr3Words) mc(w[0], w[1]);
  }
  // Everything the default eye's memory needs, at settings inside its windows.
  void start(bool ddr2, uint32_t s, uint32_t clock = 0x03F1) {
    // The tests call openKeys before they touch the registers, and here it precedes the clock and
    // controller words.
    openKeys();
    sc(sc::MemoryClock, clock);
    controllerWords(ddr2);
    enableDelayLine();
    Words w = WordsOf(ddr2, s);
    mc(mc::TimingA, w.timingA);
    // The low byte of timing word B is the size byte, replaced here by the one for 64 MiB: 0x16
    // for DDR2, 0x22 for DDR3. On DDR3 a smaller 0x17 lets data decay, while the larger 0x3F that
    // WordsOf supplies still trains.
    mc(mc::TimingB, (w.timingB & ~0xFFu) | (ddr2 ? 0x16 : 0x22));
    // Both values are neutral. A lane holds eight signed 3-bit fields; lane 0 counts from 0 and
    // lane 1 from -1, so all fields at 7 shift nothing on lane 1.
    mc(mc::DeskewLane0, 0);
    mc(mc::DeskewLane1, 0xFFFFFF);
    // Phase-offset field 18 sits in bits 8-12, in the middle of the default window 14-22, giving
    // 0x32FA.
    mc(mc::Interface, 18u << 8 | 0x20FA);
    // The lane setting comes before the phases because it overwrites the control word that
    // phases() reads back and pulses.
    laneSetting(8, 0);
    phases(40, 67);
    mc(mc::PowerControl, 1);
    loadMode(w.mode, w.ext);
    // Bit 0 switches refresh on and the upper bits set the interval. 0x5C08 has bit 0 clear and
    // counts as off, 0x5D01 is too long, and the shorter 0x1001 still trains.
    mc(mc::Refresh, 0x2001);
  }
  // True whenever the memory runs, even if all reads fail, so it separates a stopped memory from a
  // badly set one.
  bool holdsData() { return controller().dataPath().state.holdsData; }
  // One mask bit per data bit: 0 means all 32 work, 0xFFFFFFFF that none does.
  uint32_t failing() { return controller().dataPath().failingBits; }
};

// What each spoilt register does to a started DDR3 chip: the memory stops (nothing it holds),
// every read fails (a word the memory does not run with), transfers fail now and then (pads),
// stored data decays (refresh), or the map does not fit the part.
TEST(Class20Memory, StartsOnlyWithEverythingItNeeds) {
  enum Outcome { Trained, Stops, Hard, Soft, Decays, Unmapped };
  struct Case {
    const char* what;
    // Applied after a complete start, so a case changes one thing on a chip already known to
    // train.
    std::function<void(Class20Chip&)> spoil;
    Outcome outcome;
  } cases[] = {
      {"nothing spoilt", [](Class20Chip&) {}, Trained},
      {"a mode word written but not loaded", [](Class20Chip& p) { p.mc(mc::ModeWord, 0x0C43); }, Trained},
      {"memory clock of the other memory", [](Class20Chip& p) { p.sc(sc::MemoryClock, 0x01D0); }, Stops},
      {"memory clock enable off", [](Class20Chip& p) { p.mc(mc::PowerControl, 0x20); }, Stops},
      {"delay line disabled", [](Class20Chip& p) { p.mc(mc::DelayLine, 0x34C00 | N); }, Stops},
      {"delay line of length 0", [](Class20Chip& p) { p.mc(mc::DelayLine, 0xF0000); }, Stops},
      {"timing word A of DDR2", [](Class20Chip& p) { p.mc(mc::TimingA, 0x33302714); }, Hard},
      {"timing word B of s = 1", [](Class20Chip& p) { p.mc(mc::TimingB, WordsOf(false, 1).timingB); }, Hard},
      {"mode word of s = 2", [](Class20Chip& p) { p.loadMode(WordsOf(false, 2).mode, 0); }, Hard},
      {"extended mode word of DDR2", [](Class20Chip& p) { p.loadMode(WordsOf(false, 0).mode, 0x40); }, Hard},
      {"MC 0x08", [](Class20Chip& p) { p.mc(0x08, 0x0090040E); }, Hard},
      {"MC 0x20", [](Class20Chip& p) { p.mc(0x20, 0xE3); }, Hard},
      {"MC 0x24", [](Class20Chip& p) { p.mc(0x24, 1); }, Hard},
      {"MC 0x38", [](Class20Chip& p) { p.mc(0x38, 0xFFFFFF00); }, Hard},
      {"MC 0x50 left in reset", [](Class20Chip& p) { p.mc(0x50, 0x80000000); }, Hard},
      {"MC 0x54", [](Class20Chip& p) { p.mc(0x54, 1); }, Hard},
      {"MC 0x60 bits 0-7", [](Class20Chip& p) { p.mc(mc::Interface, 18u << 8 | 0x20FB); }, Hard},
      {"MC 0x6C of a controller without the offset circuit", [](Class20Chip& p) { p.mc(0x6C, 0x23); }, Hard},
      {"MC 0x88", [](Class20Chip& p) { p.mc(0x88, 0x88); }, Hard},
      {"type bits of MC 0x04", [](Class20Chip& p) { p.mc(mc::Config, 0x521); }, Hard},
      {"pad word of DDR2", [](Class20Chip& p) { p.mc(0x40, 0xFF808000); }, Soft},
      {"MC 0x4C", [](Class20Chip& p) { p.mc(0x4C, 0); }, Soft},
      {"refresh off", [](Class20Chip& p) { p.mc(mc::Refresh, 0x5C08); }, Decays},
      {"refresh interval too long", [](Class20Chip& p) { p.mc(mc::Refresh, 0x5D01); }, Decays},
      {"refresh interval shorter", [](Class20Chip& p) { p.mc(mc::Refresh, 0x1001); }, Trained},
      {"size byte too short", [](Class20Chip& p) { p.mc(mc::TimingB, (WordsOf(false, 0).timingB & ~0xFFu) | 0x17); }, Decays},
      {"size byte of a larger size", [](Class20Chip& p) { p.mc(mc::TimingB, WordsOf(false, 0).timingB); }, Trained},
      {"size code 2 on 64 MiB", [](Class20Chip& p) { p.mc(mc::Config, 0x532); }, Unmapped},
  };
  // Each case gets a fresh chip, and the assertion before the spoiling makes sure that a later
  // failure comes from the spoilt register and not from the start sequence.
  for (const Case& c : cases) {
    Class20Chip p(Class20(0));
    p.start(false, 0);
    ASSERT_TRUE(p.controller().trained()) << ::testing::PrintToString(p.controller().training().findings());
    c.spoil(p);
    const JudgedDataPath& path = p.controller().dataPath();
    EXPECT_EQ(p.holdsData(), c.outcome != Stops) << c.what;
    EXPECT_EQ(p.controller().trained(), c.outcome == Trained) << c.what;
    // The mask is compared only for a running memory. For a stopped one both sides are false, so
    // nothing is claimed about its failing bits.
    EXPECT_EQ(c.outcome != Stops && path.failingBits == 0xFFFFFFFFu, c.outcome == Hard) << c.what;
    EXPECT_EQ(path.softBits == 0xFFFFFFFFu, c.outcome == Soft) << c.what;
    EXPECT_EQ(path.state.decays, c.outcome == Decays) << c.what;
    // A map that does not fit leaves the memory running and holding data, yet the chip does not
    // count as trained. Hence this separate check.
    EXPECT_EQ(p.controller().training().addressMapFits(), c.outcome != Unmapped) << c.what;
  }
}

TEST(Class20Memory, NeedsTheWordsOfItsTypeAndTimingSelector) {
  for (bool ddr2 : {false, true}) {
    for (uint32_t s = 0; s < 4; s++) {
      // Covers the full 4 x 4 grid of strapped against loaded selectors for both types; just the
      // diagonal may train.
      for (uint32_t loaded = 0; loaded < 4; loaded++) {
        Class20Chip p(Class20((ddr2 ? Ddr2 : 0) | s << 25));
        p.start(ddr2, loaded);
        EXPECT_EQ(p.controller().trained(), loaded == s) << "ddr2 " << ddr2 << " s " << s << " words of " << loaded;
      }
    }
  }
  // Without a DLL reset before the last mode-register load the memory does not run.
  Class20Chip r(Class20(0));
  r.openKeys();
  r.sc(sc::MemoryClock, 0x03F1);
  r.enableDelayLine();
  r.mc(mc::TimingA, WordsOf(false, 0).timingA);
  r.mc(mc::TimingB, WordsOf(false, 0).timingB);
  r.mc(mc::PowerControl, 1);
  // The last argument skips the load with bit 8 set, while the clock, delay line, timing words,
  // power control and refresh are all written.
  r.loadMode(WordsOf(false, 0).mode, 0, false);
  r.mc(mc::Refresh, 1);
  EXPECT_FALSE(r.holdsData());
}

TEST(Class20Memory, MemoryClockFollowsTheMc7cChoiceAndStrapBit23) {
  // The low clock 0x01D0 is expected only where strap bit 23 is set and MC 0x7C has bit 25 set
  // with bit 24 clear. The 0x020000FF row shows that the low byte plays no part.
  struct Case {
    uint32_t mc7c, strap, clock;
  } cases[] = {{0x02000000, 1u << 23, 0x01D0}, {0x02000000, 0, 0x03F1},
               {0x03000000, 1u << 23, 0x03F1}, {0, 1u << 23, 0x03F1}, {0x020000FF, 1u << 23, 0x01D0}};
  for (const Case& c : cases) {
    GraphicsChipConfig config = Class20(c.strap);
    config.memory.testPatternPowerOn = c.mc7c;
    Class20Chip p(config);
    EXPECT_EQ(p.mc(mc::TestPattern), c.mc7c) << "MC 0x7C powers on with the board's value";
    for (uint32_t clock : {0x01D0u, 0x03F1u}) {
      // A separate chip per clock, so that a start with the wrong clock cannot influence the next
      // one.
      Class20Chip q(config);
      q.start(false, 0, clock);
      EXPECT_EQ(q.holdsData(), clock == c.clock) << std::hex << c.mc7c << " " << c.strap << " " << clock;
    }
  }
}

constexpr const char* PhaseEye = R"({"class20": {"phase": {"windows": [[10, 20]], "exact": [12, 15]}}})";

TEST(Class20PhaseStatus, FollowsThePhaseUnderTest) {
  Class20Chip p(Class20(0, PhaseEye));
  p.openKeys();
  // Bit 15 starts out clear, so that the first call of phases() makes a full rising and falling
  // edge.
  p.mc(mc::DelayControl, 0x130);
  EXPECT_EQ(p.status(), 0x00) << "no delay line running";
  p.enableDelayLine();
  for (uint32_t phase = 0; phase < N; phase++) {
    p.phases(phase, 0);
    // Outside the window the status is 0x12, inside it 0xD7, and at an exact phase 0x96.
    uint8_t expected = phase < 10 || phase > 20 ? 0x12 : (phase == 12 || phase == 15) ? 0x96 : 0xD7;
    EXPECT_EQ(p.status(), expected) << "phase " << phase;
    // Masking with 0x96 treats both good values alike: 0xD7 & 0x96 is 0x96, while 0x12 & 0x96
    // stays 0x12. Exact phases are told apart by comparing the whole byte.
    EXPECT_EQ((p.status() & 0x96) == 0x96, phase >= 10 && phase <= 20) << "phase " << phase;
  }
  // A new MC 0x68 counts only from the falling edge of MC 0x18 bit 15.
  p.phases(15, 0);
  p.mc(mc::DelayWord, 3);
  EXPECT_EQ(p.status(), 0x96);
  // The rising edge alone must not take over phase 3; phase 15 stays under test until the next
  // write clears bit 15.
  p.mc(mc::DelayControl, 0x8130);
  EXPECT_EQ(p.status(), 0x96);
  p.mc(mc::DelayControl, 0x130);
  EXPECT_EQ(p.status(), 0x12);
  // Status bits are the hardware's; the register's other bits hold what is written.
  p.mc(mc::PhaseStatus, 0xFFFFFFFF);
  EXPECT_EQ(p.mc(mc::PhaseStatus), 0xFF12FFFFu);
}

TEST(Class20PhaseStatus, PhasesCountModuloTheDelayLine) {
  // A window past the end of the line wraps onto phase 0: 84-87 and 0-4.
  Class20Chip p(Class20(0, R"({"class20": {"phase": {"windows": [[84, 92]], "exact": [2]}}})"));
  p.openKeys();
  p.enableDelayLine();
  // 88-92 fold onto 0-4, so these four phases are both ends of the two pieces. The exact phase 2
  // is found in the window as 90.
  for (uint32_t phase : {0u, 4u, 84u, 87u}) {
    p.phases(phase, 0);
    EXPECT_EQ(p.status() & 0x96, 0x96) << phase;
  }
  p.phases(2, 0);
  EXPECT_EQ(p.status(), 0x96);
  for (uint32_t phase : {5u, 83u, 40u}) {
    p.phases(phase, 0);
    EXPECT_EQ(p.status(), 0x12) << phase;
  }
}

TEST(Class20PhaseStatus, DelayLineLocksAtTheEyesEnable) {
  Class20Chip p(Class20(0, R"({"class20": {"phase": {"windows": [[10, 20]], "locks_at_enable": 2}}})"));
  p.openKeys();
  p.enableDelayLine();
  p.phases(15, 0);
  EXPECT_EQ(p.status(), 0x00) << "not locked at the first enable";
  p.mc(mc::DelayLine, 0x34C00 | N | 0xC0000);
  EXPECT_EQ(p.status(), 0x00) << "writing the enable pair set again is no new enable";
  p.enableDelayLine();
  // The pulsed phase 15 survives the second enable, so the status goes straight to 0xD7 without
  // another call of phases().
  EXPECT_EQ(p.status(), 0xD7);
}

// The measurement of SearchPhaseOffset: start with bit 28 (bit 21 set), done in MC 0x80 bit 31.
uint32_t Measure(Class20Chip& p, uint32_t field, uint32_t sample, bool waitForIt = true) {
  p.mc(mc::Interface, ((field << 8) | 0x20FA) ^ 0);
  // Bit 21 is set with bit 28 still clear, so the next write raises bit 28 and starts a new
  // measurement even after an earlier one. Both writes replace the lane setting with the sample
  // number.
  p.mc(mc::DelayControl, sample << 16 | 0x200130);
  p.mc(mc::DelayControl, sample << 16 | 0x10200130);
  // The measurement takes 2000 ns, so this wait is just long enough; the first test below checks
  // 1999 ns and then one more.
  if (waitForIt) p.advanceUs(2);
  return p.mc(mc::Measurement);
}

TEST(Class20PhaseOffset, MeasuresTheFieldAfterItsTime) {
  Class20Chip p(Class20(0));
  p.openKeys();
  // The done flag shares this register with the deskew fields. The written 0x123 must read back
  // unchanged beside bit 31.
  p.mc(mc::DeskewLane0, 0x123);
  Measure(p, 18, 1, false);
  EXPECT_EQ(p.mc(mc::DeskewLane0), 0x123u) << "not done yet";
  p.advanceNs(1999);
  EXPECT_EQ(p.mc(mc::DeskewLane0) >> 31, 0u);
  p.advanceNs(1);
  EXPECT_EQ(p.mc(mc::DeskewLane0), 0x80000123u);
  EXPECT_EQ(p.mc(mc::Measurement), 0xFF00u) << "well inside the window";
  p.mc(mc::DelayControl, 0x200130);
  EXPECT_EQ(p.mc(mc::DeskewLane0), 0x123u) << "bit 28 cleared ends the measurement";

  // Samples 1-2 in bits 0-15; 3-4 in bits 16-31 with 0xFFFF below.
  EXPECT_EQ(Measure(p, 18, 2), 0xFF00u);
  EXPECT_EQ(Measure(p, 18, 3), 0xFF00FFFFu);
  EXPECT_EQ(Measure(p, 18, 4), 0xFF00FFFFu);
  // Inside the default window 14-22: above 64000 only away from its edges; outside below 0xF000.
  const std::pair<uint32_t, uint32_t> inside[] = {{14, 0xF500}, {15, 0xFA80}, {16, 0xFF00}, {20, 0xFF00},
                                                  {21, 0xFA80}, {22, 0xF500}, {13, 0x7800}, {0, 0x1000}};
  for (const auto& [field, value] : inside) EXPECT_EQ(Measure(p, field, 1), value) << field;
  for (uint32_t field : {0u, 13u, 23u, 31u}) EXPECT_LT(Measure(p, field, 1), 0xF000u) << field;
  // A soft edge counts as edge: window 3-9 with soft 1 reads above 64000 from field 5 to 7.
  Class20Chip q(Class20(0, R"({"class20": {"phase_offset": {"windows": [[3, 9]], "soft": 1}}})"));
  q.openKeys();
  for (uint32_t field = 2; field <= 10; field++) {
    EXPECT_EQ(Measure(q, field, 1) > 64000, field >= 5 && field <= 7) << field;
  }
  // Without bit 21 nothing starts.
  p.mc(mc::DelayControl, 0x130);
  // Bit 28 rises as in a normal start, but with bit 21 clear the done flag must stay 0 even after
  // 5 us.
  p.mc(mc::DelayControl, 0x10000130);
  p.advanceUs(5);
  EXPECT_EQ(p.mc(mc::DeskewLane0) >> 31, 0u);
}

TEST(Class20PhaseOffset, AStuckMeasurementNeverFinishes) {
  GraphicsChipConfig config = Class20(0);
  config.memory.measurementStuck = true;
  Class20Chip p(config);
  p.openKeys();
  Measure(p, 18, 1);
  // That is 500 times the normal measuring time, so a poll for bit 31 needs its own limit.
  p.advanceUs(1000);
  EXPECT_EQ(p.mc(mc::DeskewLane0) >> 31, 0u);
}

TEST(Class20PhaseOffset, GivenValuesAndAControllerWithoutTheCircuit) {
  // The listed value for field 4 replaces the computed one, and it moves to the upper half for
  // samples 3-4 like any other result.
  Class20Chip p(Class20(0, R"({"class20": {"phase_offset": {"windows": [[3, 5]], "values": {"4": 1234}}}})"));
  p.openKeys();
  EXPECT_EQ(Measure(p, 4, 1), 1234u);
  EXPECT_EQ(Measure(p, 4, 3), 1234u << 16 | 0xFFFF);
  p.mc(mc::Config, 0x510);
  p.mc(mc::Config, p.mc(mc::Config) | 0x400);
  EXPECT_EQ(p.mc(mc::Config), 0x510u) << "bit 10 kept";

  GraphicsChipConfig config = Class20(0);
  config.memory.keepsConfigBit10 = false;
  Class20Chip q(config);
  q.openKeys();
  q.mc(mc::Config, 0x510);
  // 0x510 contains bit 10; without the circuit that bit does not stick, so 0x110 reads back.
  // Software can tell the two controllers apart this way.
  EXPECT_EQ(q.mc(mc::Config), 0x110u);
  q.mc(mc::Config, q.mc(mc::Config) | 0x400);
  EXPECT_EQ(q.mc(mc::Config) >> 10, 0u);
  EXPECT_EQ(Measure(q, 18, 1), 0u);
  EXPECT_EQ(q.mc(mc::DeskewLane0) >> 31, 1u) << "the measurement still finishes";
  // Its phase-offset field changes nothing: any field holds data.
  q.start(false, 0);
  // start() writes 0x2312 to MC 0x6C, the value for a controller with the circuit; this one needs
  // 0x23. Field 2, outside the default window 14-22, then trains as well.
  q.mc(0x6C, 0x23);
  q.mc(mc::Interface, 0x20FA | 2u << 8);
  EXPECT_TRUE(q.controller().trained());
  p.start(false, 0);
  EXPECT_FALSE(p.controller().trained()) << "field 18 lies outside 3-5";
  p.mc(mc::Interface, 0x20FA | 4u << 8);
  EXPECT_TRUE(p.controller().trained());
}

TEST(Class20Memory, PhasesAAndBMustLieInsideTheEye) {
  // Default eye: phase A 30-50 (soft 1), phase B 20-32 past A.
  struct Case {
    // The rows that vary A keep B 27 steps past it, so A alone decides. A = 30 fails because the
    // soft edge leaves 31-49 solid. With A at 40, B passes from 60 to 72, both ends included.
    uint32_t a, b;
    bool trained;
  } cases[] = {{40, 67, true}, {31, 58, true}, {49, 76, true}, {29, 56, false}, {51, 78, false},
               {40, 59, false}, {40, 60, true}, {40, 72, true}, {40, 73, false}, {30, 57, false}};
  for (const Case& c : cases) {
    Class20Chip p(Class20(0));
    p.start(false, 0);
    p.phases(c.a, c.b);
    EXPECT_EQ(p.controller().trained(), c.trained) << "A " << c.a << " B " << c.b;
  }
  Class20Chip p(Class20(0, R"({"class20": {"phase": {"windows": [[70, 90]]}}})"));
  p.start(false, 0);
  p.phases(80, 19);
  // The distance is taken modulo the line: 19 - 80 + 88 = 27, inside 20-32.
  EXPECT_TRUE(p.controller().trained()) << "B 19 lies 27 past A 80 on a line of 88";
}

constexpr const char* SkewEye = R"({"class20": {
  "lane_delay": {"settings": [{"setting": 8, "selector": 0, "lanes": {"windows": [[30, 60]]}},
                              {"setting": 9, "selector": 1, "lanes": [{"windows": [[10, 20]]}, {"windows": [[50, 70]]}]}]},
  "bit_deskew": {"skew": [10, -10, 0, 0, 0, 0, 0, 0, 10, -10, 0, 0, 0, 0, 0, 0]}}})";

// Data bits b and b + 16 travel as folded bit b; lane 0 = folded 0-7.
constexpr uint32_t Folded(unsigned b) { return (1u << b) | (1u << (b + 16)); }

TEST(Class20LaneDelay, BitWindowsAreTheLanesShiftedBySkewAndDeskew) {
  Class20Chip p(Class20(0, SkewEye));
  p.start(false, 0);
  struct Case {
    // A lane 0 fault shows in both halves of the word, hence the mask 0x00FF00FF.
    uint32_t lane0, lane1, failing;
  } cases[] = {
      {45, 45, 0},
      {35, 45, Folded(0)},                   // bit 0 sits 10 later: 40-70
      {55, 45, Folded(1)},                   // bit 1 sits 10 earlier: 20-50
      {45, 35, Folded(8)},
      {29, 45, 0x00FF00FFu & ~Folded(1)},    // outside lane 0 for every bit but bit 1 (20-50)
      {61, 45, 0x00FF00FFu & ~Folded(0)},
  };
  for (const Case& c : cases) {
    p.phases(40, 67, c.lane0, c.lane1);
    EXPECT_EQ(p.failing(), c.failing) << "lane delays " << c.lane0 << ", " << c.lane1;
  }
  // Deskew -4 on bit 0 moves its window by round(-4 x 32 / 19) = -7: 33-63. Lane 1 counts from -1:
  // field 0 there moves by round(1 x 32/19) = +2, field 4 (-4) by round(-3 x 32/19) = -5.
  p.phases(40, 67, 35, 45);
  // The 3-bit field is signed, so a stored 4 means -4. Bit 0 then passes at lane delay 35.
  p.mc(mc::DeskewLane0, 4);
  EXPECT_EQ(p.failing(), 0u);
  p.mc(mc::DeskewLane0, 3);  // +3: +5, bit 0 at 45-75
  EXPECT_EQ(p.failing(), Folded(0));
  p.mc(mc::DeskewLane0, 0);
  p.phases(40, 67, 45, 35);
  EXPECT_EQ(p.failing(), Folded(8)) << "bit 8 at 40-70";
  // 0xFFFFF8 keeps the other seven fields at 7, which is neutral on lane 1, and replaces bit 8's
  // field alone.
  p.mc(mc::DeskewLane1, 0xFFFFF8 | 4);
  EXPECT_EQ(p.failing(), 0u) << "bit 8 at 35-65";
  p.mc(mc::DeskewLane1, 0xFFFFF8 | 3);
  EXPECT_EQ(p.failing(), Folded(8)) << "bit 8 at 47-77";
}

TEST(Class20LaneDelay, WindowsDependOnTheLaneSetting) {
  Class20Chip p(Class20(0, SkewEye));
  p.start(false, 0);
  p.mc(mc::DeskewLane0, 0);
  p.laneSetting(9, 1);
  // Lane 1 at 60 passes for all its bits since window ends count as inside: bit 8 spans 60-80 and
  // bit 9 spans 40-60.
  p.phases(40, 67, 15, 60);
  EXPECT_EQ(p.failing(), Folded(0) | Folded(1)) << "lane 0 at 10-20: bit 0 at 20-30, bit 1 at 0-10";
  p.phases(40, 67, 20, 60);
  EXPECT_EQ(p.failing(), Folded(1));
  p.phases(40, 67, 20, 71);
  EXPECT_EQ(p.failing(), Folded(1) | (0xFF00FF00u & ~Folded(8))) << "lane 1 at 50-70, bit 8 at 60-80";
  // Setting and selector are looked up as a pair. Setting 8 is listed with selector 0 and setting
  // 9 with selector 1, so other combinations have no window and all bits fail.
  p.laneSetting(8, 1);
  EXPECT_EQ(p.failing(), 0xFFFFFFFFu) << "no window at setting 8 with selector 1";
  p.laneSetting(10, 0);
  EXPECT_EQ(p.failing(), 0xFFFFFFFFu);
}

TEST(Class20DelayGroup, SubSettingsOutsideTheGroupsWindowFailEveryBit) {
  Class20Chip p(Class20(0, R"({"class20": {"delay_group": [{"windows": [[2, 5]]}, {"windows": [[0, 0]]}]}})"));
  p.start(false, 0);
  struct Case {
    uint32_t group;
    bool works;
  } cases[] = {{0x10, true}, {0x11, false}, {0x00, false}, {0x02, true}, {0x05, true}, {0x06, false}};
  for (const Case& c : cases) {
    p.laneSetting(8, 0, c.group);
    EXPECT_EQ(p.failing() == 0, c.works) << std::hex << c.group;
  }
}

TEST(Class20Organisation, NarrowDdr2IgnoresAddressBit13WhileBit5IsSet) {
  struct Case {
    bool ddr2;
    uint32_t megabytes;
    // True where a write at offset 0x2000 is expected to land on offset 0, which happens for DDR2
    // of 64 MiB alone.
    bool aliases2000;
    // Offsets 0x10000000 and 0x08000000 are 256 and 128 MiB. A 256 MiB part folds the first back
    // but holds the second; 128 MiB and less fold both, and 512 MiB and more fold neither.
    bool aliases10100000, aliases08100000;
  } cases[] = {
      {true, 64, true, true, true},     {true, 128, false, true, true}, {true, 256, false, true, false},
      {true, 512, false, false, false}, {true, 1024, false, false, false},
      {false, 64, false, true, true},   {false, 128, false, true, true}, {false, 256, false, true, false},
      {false, 1024, false, false, false},
  };
  for (const Case& c : cases) {
    Class20Chip p(Class20(c.ddr2 ? Ddr2 : 0, nullptr, c.megabytes));
    p.start(c.ddr2, 0);
    p.mc(mc::Config, 0x533);
    p.writeChip(0x40000000, 0x1817191A);
    p.writeChip(0x40002000, 0x73616532);
    EXPECT_EQ(p.readChip(0x40000000) == 0x73616532, c.aliases2000) << c.ddr2 << " " << c.megabytes;
    p.writeChip(0x50100000, 0x41424344);
    p.writeChip(0x48100000, 0x25262728);
    // Written last on purpose: a far address that folds onto this one loses its own pattern, which
    // the two reads below detect.
    p.writeChip(0x40100000, 0x191A1B1C);
    EXPECT_EQ(p.readChip(0x50100000) != 0x41424344, c.aliases10100000) << c.ddr2 << " " << c.megabytes;
    EXPECT_EQ(p.readChip(0x48100000) != 0x25262728, c.aliases08100000) << c.ddr2 << " " << c.megabytes;
    // With bit 5 clear the narrow part decodes every line it has.
    p.mc(mc::Config, c.ddr2 ? 0x510 : 0x530);
    p.writeChip(0x40002000, 0x5A5A5A5A);
    EXPECT_EQ(p.readChip(0x40000000) == 0x5A5A5A5A, false) << c.ddr2 << " " << c.megabytes;
  }
}

TEST(Class20EyeFile, RefusesWhatItCannotRead) {
  // In order: an unknown key, an enable count below 1, a field above 31, a value beyond 16 bits, a
  // setting above 31, missing lanes, one lane instead of two, too few skews, a skew that is no
  // number, and one delay group instead of two.
  for (const char* bad : {
           R"({"class20": {"phase": {"windows": [[1, 2]], "exactly": [1]}}})",
           R"({"class20": {"phase": {"windows": [[1, 2]], "locks_at_enable": 0}}})",
           R"({"class20": {"phase_offset": {"windows": [[1, 2]], "values": {"32": 5}}}})",
           R"({"class20": {"phase_offset": {"windows": [[1, 2]], "values": {"3": 70000}}}})",
           R"({"class20": {"lane_delay": {"settings": [{"setting": 32, "lanes": {"windows": []}}]}}})",
           R"({"class20": {"lane_delay": {"settings": [{"setting": 3}]}}})",
           R"({"class20": {"lane_delay": {"settings": [{"setting": 3, "lanes": [{"windows": []}]}]}}})",
           R"({"class20": {"bit_deskew": {"skew": [1, 2, 3]}}})",
           R"({"class20": {"bit_deskew": {"skew": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"x"]}}})",
           R"({"class20": {"delay_group": [{"windows": [[0, 3]]}]}})",
       }) {
    EXPECT_THROW(DramEye::FromJson(nlohmann::json::parse(bad)), EyeError) << bad;
  }
}

TEST(Class20EyeFile, NamesReplaceTheSeedsEye) {
  DramEye eye = DramEye::FromJson(nlohmann::json::parse(
      R"({"class20": {"phase": {"windows": [[3, 9]], "exact": [4]}, "bit_deskew": {"skew": [1,2,3,4,5,6,7,8,-1,-2,-3,-4,-5,-6,-7,-8]}}})"));
  // Both eyes use seed 7, so the parts the JSON leaves out must agree, while the phase window and
  // bit skew come from the JSON.
  Class20Eye drawn = Class20Eye::Of(eye, 7);
  Class20Eye seed = Class20Eye::FromSeed(7);
  EXPECT_EQ(drawn.phase.windows[0].low, 3);
  EXPECT_EQ(drawn.exactPhases, std::vector<int>{4});
  EXPECT_EQ(drawn.bitSkew[15], -8);
  EXPECT_EQ(drawn.phaseOffset.windows[0].low, seed.phaseOffset.windows[0].low) << "the rest from the seed";
  EXPECT_EQ(drawn.lanes(8, 0).lane[0].windows.size(), seed.lanes(8, 0).lane[0].windows.size());
}

// Seeded eyes are ones a calibration can train: every lane window clear of delay 0 and inside
// 0-75 and, where a pair has any, 18 wide on both lanes, phase B's window covering the quarter line plus the search's steps, a phase window of at
// least 10, delay group 1 working at sub-setting 0, some lane setting wide enough to centre.
TEST(Class20EyeSeeds, DrawPlausibleEyes) {
  for (uint64_t seed = 0; seed < 300; seed++) {
    Class20Eye e = Class20Eye::FromSeed(seed);
    // Fatal on failure because the next line indexes the first window.
    ASSERT_EQ(e.phase.windows.size(), 1u);
    EXPECT_GE(e.phase.windows[0].high - e.phase.windows[0].low, 10) << seed;
    // N / 4 is 22, so phase B must be solid at 22 and 30 steps past A.
    EXPECT_TRUE(e.phaseB.solid(N / 4) && e.phaseB.solid(N / 4 + 8)) << seed;
    EXPECT_TRUE(e.delayGroup[1].solid(0)) << seed;
    for (int exact : e.exactPhases) {
      // Exact phases may be stored folded while the window runs past the end of the line, so the
      // phase is also tried one length later: 2 on a window 84-92 matches as 90.
      EXPECT_GT(e.phase.passChance(exact) + e.phase.passChance(exact + static_cast<int>(N)), 0.0) << seed;
    }
    int widest = 0;
    for (const auto& pair : e.laneDelay) {
      EXPECT_EQ(pair.lane[0].windows.size(), pair.lane[1].windows.size()) << seed << ": both lanes or neither";
      for (const SettingEye& lane : pair.lane) {
        for (const EyeWindow& w : lane.windows) {
          EXPECT_GE(w.low, 1) << seed;
          EXPECT_LE(w.high, 75) << seed;
          // Seed 0 is exempt from this width and from the run of settings below, but its widest
          // pair must still reach 16.
          if (seed != 0) EXPECT_GE(w.high - w.low, 18) << seed;
        }
      }
    }
    for (int s = 0; s < 32; s++) {
      for (int l = 0; l < 2; l++) {
        const auto& lanes = e.lanes(s, l);
        // Skips pairs without windows, whose first element must not be read.
        if (lanes.lane[0].windows.empty() || lanes.lane[1].windows.empty()) continue;
        // The narrower lane counts, as both lanes share one setting: widths 20 and 24 count as 20.
        widest = std::max(widest, std::min(lanes.lane[0].windows[0].high - lanes.lane[0].windows[0].low,
                                           lanes.lane[1].windows[0].high - lanes.lane[1].windows[0].low));
      }
    }
    EXPECT_GE(widest, 16) << seed;
    for (int l = 0; l < 2 && seed != 0; l++) {
      int run = 0, longest = 0;
      for (int s = 0; s < 32; s++) {
        // Looking at lane 0 is enough, since the loop above has checked that both lanes have
        // equally many windows. The run restarts at 0 on an empty setting, so three neighbouring
        // settings must have windows.
        run = e.lanes(s, l).lane[0].windows.empty() ? 0 : run + 1;
        longest = std::max(longest, run);
      }
      EXPECT_GE(longest, 3) << seed << " selector " << l;
    }
  }
}

}  // namespace

namespace {

// The memory model's example of the class-20 part is an eye the model reads, and trains as it says.
TEST(Class20EyeFile, ReadmeExampleIsAValidEye) {
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/docs/memory-model.md");
  // If the document cannot be opened the string is empty, the heading is not found and the
  // assertion below stops the test.
  std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t section = readme.find("## The revision-0x20 class's memory");
  ASSERT_NE(section, std::string::npos);
  // The opening fence with its newline is 8 characters long, so start + 8 is the first character
  // of the JSON and the search for the closing fence begins there.
  size_t start = readme.find("```json\n", section), end = readme.find("```\n", start + 8);
  ASSERT_NE(start, std::string::npos);
  DramEye eye = DramEye::FromJson(nlohmann::json::parse(readme.substr(start + 8, end - start - 8)));
  Class20Eye e = Class20Eye::Of(eye, 0);
  EXPECT_EQ(e.exactPhases, (std::vector<int>{38, 44}));
  // 65280 is 0xFF00, the reading of a field well inside its window.
  EXPECT_EQ(e.offsetMeasurement(16), 65280);
  EXPECT_TRUE(e.lanes(8, 0).lane[1].solid(30));
  EXPECT_TRUE(e.lanes(9, 0).lane[0].windows.empty()) << "the listed pairs replace every pair";
}

}  // namespace
