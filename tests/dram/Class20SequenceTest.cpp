// ProgramDdr2 and ProgramDdr3 write for write and wait for wait, on a stub whose phase window and
// test engine let the calibration through quickly.
#include <gtest/gtest.h>

#include <algorithm>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "dram/Class20Fixture.h"
#include "dram/Class20Sequence.h"
#include "dram/TraceSlices.h"

namespace dramtest {
namespace {

struct SequenceCase {
  bool ddr2;
  bool keepsBit10;
  uint32_t s;
};

class Class20Sequence : public Class20Test, public ::testing::WithParamInterface<SequenceCase> {
 protected:
  // A controller whose phases 30-40 pass (phase status), whose offset measurement always reads
  // 0x8000, that keeps MC 0x04 bit 10 or drops it, whose engine passes every run, and 512 MiB
  // of memory that holds every marker.
  void SetUpController(bool keepsBit10) {
    PhaseStatus([](uint32_t phase) { return phase >= 30 && phase <= 40 ? 0xFF : 0x00; });
    AnswerReads(Mc(0x04), [this, keepsBit10](uint64_t) {
      uint32_t v = chip_.value(Mc(0x04));
      return keepsBit10 ? v : v & ~0x400u;
    });
    AnswerReads(Mc(0x80), [this](uint64_t) { return chip_.value(Mc(0x80)) | 0x80000000u; });
    chip_.stored[Mc(0x8C)] = 0x8000;
    EmulateEngine([] { return 0u; });
  }
  std::vector<ChipAccess> Run(const SequenceCase& c) {
    SetUpController(c.keepsBit10);
    if (c.ddr2) FillDdr2Parameters(&set_, c.s); else FillDdr3Parameters(&set_, c.s);
    size_t mark = board_->trace().size();
    if (c.ddr2) ProgramDdr2(&set_); else ProgramDdr3(&set_);
    return WithWaits(mark);
  }
};

size_t IndexOfWrite(const std::vector<ChipAccess>& list, uint32_t address, size_t from = 0) {
  auto it = std::find_if(list.begin() + static_cast<long>(from), list.end(),
                         [address](const ChipAccess& a) { return IsWriteOf(a, address); });
  EXPECT_NE(it, list.end());
  return static_cast<size_t>(it - list.begin());
}

TEST_P(Class20Sequence, FollowsTheTypesSequenceWriteForWriteAndWaitForWait) {
  const SequenceCase& c = GetParam();
  auto log = Run(c);
  const TypeWords words = ExpectedWords(c.ddr2, c.s);
  // Up to the phase search.
  auto head = Class20SequenceHead(c.ddr2, words, c.keepsBit10);
  EXPECT_EQ(Slice(log, 0, head.size()), head);

  // The phase search: the offset search begins with MC 0x34 = 0x20, the plain search with reading N.
  EXPECT_EQ(log[head.size()], c.keepsBit10 ? W(Mc(0x34), 0x20) : R(Mc(0x64), 0xF4C58));

  // From the end of the phase search to the calibration.
  size_t copy = IndexOfWrite(log, Mc(0x120));
  auto middle = Class20SequenceMiddle(c.ddr2, words, log[copy - 1].value);
  size_t middleStart = copy - 1 - (c.ddr2 ? 0 : 2);
  EXPECT_EQ(Slice(log, middleStart, middle.size()), middle);
  // The calibration begins with the lane-setting search.
  EXPECT_EQ(log[middleStart + middle.size()], R(Mc(0x18), c.ddr2 ? 0x130u : 0x170u));

  // After the calibration: the size detection of the type, then MC 0x120.
  size_t firstMarker = IndexOfWrite(log, c.ddr2 ? 0x40000000u : 0x50100000u);
  ASSERT_GE(firstMarker, 2u);
  std::vector<ChipAccess> tail = Slice(log, firstMarker - 2, log.size());
  EXPECT_EQ(tail.front().address, Mc(0x04));
  EXPECT_EQ(tail[1], W(Mc(0x04), (tail.front().value & ~(c.ddr2 ? 0x23u : 0x03u)) | (c.ddr2 ? 0x23u : 0x03u)));
  EXPECT_EQ(tail.back(), W(Mc(0x120), 0x50C0));
  EXPECT_EQ(tail[tail.size() - 2], W(Mc(0x14), (words.TimingWordB & 0xFFFFFF00u) | words.SizeBytes[3]));
  EXPECT_EQ(chip_.value(Mc(0x04)) & 0x3, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndProbe, Class20Sequence,
    ::testing::Values(SequenceCase{true, false, 0}, SequenceCase{true, true, 1},
                      SequenceCase{true, false, 2}, SequenceCase{true, true, 3},
                      SequenceCase{false, true, 0}, SequenceCase{false, false, 1},
                      SequenceCase{false, false, 2}, SequenceCase{false, true, 2},
                      SequenceCase{false, false, 3}, SequenceCase{false, true, 3}),
    [](const auto& info) {
      return std::string(info.param.ddr2 ? "Ddr2" : "Ddr3") +
             (info.param.keepsBit10 ? "KeepsBit10" : "DropsBit10") + "S" +
             std::to_string(info.param.s);
    });

}  // namespace
}  // namespace dramtest
