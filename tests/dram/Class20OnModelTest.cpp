// The revision-0x20 class's cold start booted on the board's modelled memory controller, traced:
// the memory phase's chip accesses, with the timer waits between them, follow the documented
// sequence of each memory type around the searches, and end with the size detection, MC 0x120 and
// SC 0x40 = 0xC0, with the memory trained.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "board/chip/GraphicsChip.h"
#include "dram/Class20Sequence.h"
#include "dram/TraceSlices.h"
#include "support/BoardFixture.h"

namespace dramtest {
namespace {

struct ModelCase {
  const char* name;
  uint32_t strap;
  bool ddr2;
  uint32_t s;
};

size_t Find(const std::vector<ChipAccess>& list, const ChipAccess& access, size_t from = 0) {
  auto it = std::find(list.begin() + static_cast<long>(std::min(from, list.size())), list.end(), access);
  return static_cast<size_t>(it - list.begin());
}

class Class20OnModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(Class20OnModel, ColdStartFollowsTheSequenceOfItsType) {
  const ModelCase& c = GetParam();
  auto board = testsupport::MakeBoard({{"chip.revision", "0x30"},
                                       {"chip.memory_running", "0"},
                                       {"chip.strap", std::to_string(c.strap)}});
  ASSERT_EQ(board->boot(), EFI_SUCCESS);
  uint32_t registerBase = RegisterBaseOf(board->trace());
  ASSERT_NE(registerBase, 0u);
  auto log = FoldTimerWaits(ChipAccesses(board->trace().entries(), true, registerBase));
  const TypeWords words = ExpectedWords(c.ddr2, c.s);

  // The memory-controller key written without a wait, then MC 0x64 = 0: the start of the sequence.
  size_t start = 0;
  do {
    start = Find(log, W(Mc(0x00), MemoryControllerKey), start + 1);
  } while (start + 1 < log.size() && !(log[start + 1] == W(Mc(0x64), 0)));
  ASSERT_LT(start, log.size());
  // Whether the controller keeps MC 0x04 bit 10 shows in the first read of MC 0x04.
  size_t probe = start;
  while (probe < log.size() && !(log[probe].kind == ChipAccess::Read && log[probe].address == Mc(0x04))) probe++;
  ASSERT_LT(probe, log.size());
  bool keepsBit10 = (log[probe].value & 0x400) != 0;
  auto head = Class20SequenceHead(c.ddr2, words, keepsBit10);
  ExpectSameAccesses(Slice(log, start, head.size()), head, std::string(c.name) + " up to the phase search");

  // What follows the phase search up to the calibration, found from the copy of its phases into
  // MC 0x120.
  size_t copy = start + head.size();
  while (copy < log.size() && !(log[copy].kind == ChipAccess::Write && log[copy].address == Mc(0x120))) copy++;
  ASSERT_LT(copy, log.size());
  auto middle = Class20SequenceMiddle(c.ddr2, words, log[copy - 1].value);
  size_t middleStart = copy - 1 - (c.ddr2 ? 0 : 2);
  ExpectSameAccesses(Slice(log, middleStart, middle.size()), middle,
                     std::string(c.name) + " from the phase search to the calibration");

  // The end: the size byte into MC 0x14, MC 0x120, then SC 0x40 exactly 0xC0.
  std::vector<ChipAccess> writes = WritesOf(log);
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[writes.size() - 3].address, Mc(0x14));
  EXPECT_EQ(writes[writes.size() - 2], W(Mc(0x120), 0x50C0));
  EXPECT_EQ(writes.back(), W(Sc(0x40), 0xC0));
  EXPECT_TRUE(board->component<board::GraphicsChip>()->memoryController().trained()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Types, Class20OnModel,
                         ::testing::Values(ModelCase{"Ddr2S0", 0x01000000, true, 0},
                                           ModelCase{"Ddr2S3", 0x07000000, true, 3},
                                           ModelCase{"Ddr3S2", 0x04000000, false, 2},
                                           ModelCase{"Ddr3S3", 0x06000000, false, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dramtest
