// InitDramClass20 on the stub: running memory, the cold start of each type with its keys and the
// final handshake, and chips that never take their keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "dram/Class20Fixture.h"

namespace dramtest {
namespace {

class Class20Init : public Class20Test {
 protected:
  // A cold chip that takes its keys, whose phases 30-40 pass, whose measurement and engine pass,
  // and whose ready bit is up.
  void ColdChip(uint32_t strap) {
    chip_.stored[Sc(0x70)] = strap;
    chip_.stored[Sc(0x40)] = 0x12345678;
    PhaseStatus([](uint32_t phase) { return phase >= 30 && phase <= 40 ? 0xFF : 0x00; });
    AnswerReads(Mc(0x80), [this](uint64_t) { return chip_.value(Mc(0x80)) | 0x80000000u; });
    EmulateEngine([] { return 0u; });
  }
  VideoDeviceContext context_ = Context(0x30);
};

TEST_F(Class20Init, RunningMemoryIsLeftAloneAndOnlyTheReadyBitAwaited) {
  vga_.cr[0xD0] = 0xC0;
  size_t mark = Mark();
  InitDramClass20(&context_);
  EXPECT_TRUE(Since(mark).empty());
  EXPECT_EQ(vga_.crd0Reads, 2u);
  EXPECT_EQ(Since(mark, true).size(), 4u);
}

TEST_F(Class20Init, ColdChipOfEitherTypeIsStartedAndEndsWithTheHandshakeExactly0xC0) {
  for (bool ddr2 : {true, false}) {
    ClearLog();
    chip_.stored.clear();
    const uint32_t strap = (ddr2 ? 0x01000000u : 0) | (1u << 25);
    ColdChip(strap);
    chip_.stored[Sc(0x08)] = 0x00000100;
    InitDramClass20(&context_);
    const auto log = Log();
    ASSERT_GT(log.size(), 12u);
    EXPECT_EQ(std::vector<ChipAccess>(log.begin(), log.begin() + 10),
              (std::vector<ChipAccess>{W(Sc(0x00), SystemControlKey), R(Sc(0x00), 1),
                                       W(Mc(0x00), MemoryControllerKey), R(Mc(0x00), 1),
                                       R(Sc(0x08), 0x100), W(Sc(0x08), 0x173), R(Sc(0x70), strap),
                                       W(Sc(0x00), SystemControlKey), R(Mc(0x7C), 0),
                                       R(Sc(0x70), strap)}));
    EXPECT_EQ(log[10], W(Sc(0x20), 0x03F1));
    EXPECT_EQ(log[11], W(Mc(0x00), MemoryControllerKey));
    auto config = std::find_if(log.begin(), log.end(), [](const ChipAccess& a) {
      return IsWriteOf(a, Mc(0x04));
    });
    ASSERT_NE(config, log.end());
    EXPECT_EQ(config->value, ddr2 ? 0x510u : 0x531u);
    // s = 1: the timing word of the type.
    auto timing = std::find_if(log.begin(), log.end(), [](const ChipAccess& a) {
      return IsWriteOf(a, Mc(0x14));
    });
    EXPECT_EQ(timing->value, ddr2 ? 0xCC22B03Fu : 0xCC33963Fu);
    EXPECT_EQ(log[log.size() - 2], W(Mc(0x120), 0x50C0));
    EXPECT_EQ(log.back(), W(Sc(0x40), 0xC0));
    // The stub's engine passes nothing, so searches may report that they found nothing; the
    // phase itself never gives up.
    for (const auto& r : Reports()) {
      EXPECT_NE(r.value, 0x01030006u) << "gave up on " << r.text.value_or("?");
      EXPECT_EQ(r.value, 0x01030005u) << r.text.value_or("?");
    }
  }
}

struct KeyFaultCase {
  bool systemControlAnswers;
  const char* wait;
};

// A key that is never acknowledged costs its 10 ms bound; the sequence then writes on to its end
// without waiting (the calibration's runs fail at once), the ready wait is not spent as well, and
// the give-up is reported once as an error status code naming the key.
TEST_F(Class20Init, KeysNeverAcknowledgedEndThePhaseQuicklyAndAreReported) {
  for (const KeyFaultCase& c : {KeyFaultCase{false, "system-control key"},
                                KeyFaultCase{true, "memory-controller key"}}) {
    ClearLog();
    size_t reported = Reports().size();
    AnswerReads(Sc(0x00), [&c](uint64_t) { return c.systemControlAnswers ? 1u : 0u; });
    AnswerReads(Mc(0x00), [](uint64_t) { return 0u; });
    uint64_t start = board_->clock().microseconds();
    InitDramClass20(&context_);
    uint64_t spent = board_->clock().microseconds() - start;
    EXPECT_GE(spent, 10'000u) << c.wait;
    EXPECT_LT(spent, 20'000u) << c.wait;
    auto log = Log();
    EXPECT_EQ(log.back(), W(Sc(0x40), 0xC0)) << c.wait;
    ASSERT_EQ(Reports().size(), reported + 1) << c.wait;
    EXPECT_EQ(Reports()[reported].type, 0x80000002u);
    EXPECT_EQ(Reports()[reported].value, 0x01030006u);
    EXPECT_EQ(Reports()[reported].text, c.wait);
  }
}

}  // namespace
}  // namespace dramtest
