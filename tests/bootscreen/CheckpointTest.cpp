// Status codes reported after a whole boot reach the module's listener through the board's
// router; what they leave is read from the trace (pixels, checkpoint byte, port 0x80).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/Checkpoint.h"
#include "board/pci/AspeedTopology.h"
#include "console/ConsoleSupport.h"

namespace {

using consoletest::CellShows;
using consoletest::CellUntouched;
using consoletest::ConsoleBoard;
using consoletest::FontGlyph;
using consoletest::Frame;
using consoletest::Palette;

// Address at which the trace must show the 8-bit checkpoint write that precedes the one to port
// 0x80.
constexpr uint32_t CheckpointByte = 0xFED40F80;

// An empty checkpoint means that the code must leave no pixel, no byte and no port write; the two
// digits are then unused and stay 0. Otherwise they are the checkpoint in hexadecimal, high digit
// first.
struct CheckpointCase {
  const char* what;
  uint32_t type;
  uint32_t value;
  std::optional<uint8_t> checkpoint;
  char high, low;
};

// Type 1 is looked up by its whole value: 0x03020000 gives 0x10 although its low byte is 0, while
// 0x00000010 gives nothing. The other types here give the low byte, so 0x123456AB becomes 0xAB,
// and a zero low byte gives nothing. The type 0x80000001 must behave as type 1, which shows that
// the high bits do not take part in the choice.
const CheckpointCase Cases[] = {
    {"progress code in the table", 1, 0x03020000, 0x10, '1', '0'},
    {"OEM progress code", 1, 0x03038003, 0xE2, 'E', '2'},
    {"progress type with severity bits", 0x80000001, 0x00051005, 0x2F, '2', 'F'},
    {"last pair of the table", 1, 0x03031006, 0xE3, 'E', '3'},
    {"progress code not in the table", 1, 0x00051004, std::nullopt, 0, 0},
    {"progress code whose low byte alone would be a checkpoint", 1, 0x00000010, std::nullopt, 0, 0},
    {"error code gives its low byte", 2, 0x00051009, 0x09, '0', '9'},
    {"error code with letter digits", 2, 0x123456AB, 0xAB, 'A', 'B'},
    {"unknown code type gives its low byte", 0x42, 0x000000C5, 0xC5, 'C', '5'},
    {"debug code with a zero low byte", 3, 0x00000100, std::nullopt, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description instead of
// its raw bytes.
void PrintTo(const CheckpointCase& c, std::ostream* os) { *os << c.what; }

class CheckpointTest : public ::testing::TestWithParam<CheckpointCase> {};

TEST_P(CheckpointTest, ShowsDigitsThenWritesByteAndPort) {
  const CheckpointCase& c = GetParam();
  ConsoleBoard b;
  ASSERT_TRUE(b.installed());
  ASSERT_EQ(b.board().statusCodes().callbacks(), 1u);
  uint8_t attribute = static_cast<uint8_t>(b.board().pcd().get(PCD_TEXT_ATTRIBUTE));
  // The lists may already hold entries from the boot, so the test compares growth and not absolute
  // sizes.
  size_t bytesBefore = b.board().checkpointRegister().bytes().size();
  size_t portBefore = b.board().port80().bytes().size();

  // The mark comes after the boot and directly before the report, so the frame and the slice hold
  // only what this one code caused.
  b.mark();
  b.board().reportStatusCode(c.type, c.value);
  Frame frame = b.frame();
  auto slice = b.slice();
  const auto& bytes = b.board().checkpointRegister().bytes();
  const auto& port = b.board().port80().bytes();

  if (!c.checkpoint) {
    EXPECT_EQ(frame.pixelWrites, 0u);
    EXPECT_EQ(bytes.size(), bytesBefore);
    EXPECT_EQ(port.size(), portBefore);
    return;
  }
  // The high nibble picks the ink and the low nibble the background: 0xE1 means Palette[14] on
  // Palette[1].
  uint32_t ink = Palette[attribute >> 4], background = Palette[attribute & 0x0F];
  EXPECT_TRUE(CellShows(frame, 123, 39, FontGlyph(c.high), ink, background));
  EXPECT_TRUE(CellShows(frame, 124, 39, FontGlyph(c.low), ink, background));
  // The digits take exactly two cells. Column 122 is the last one of the \" DAZAR\" label, which a
  // checkpoint must not draw over.
  EXPECT_TRUE(CellUntouched(frame, 122, 39));
  EXPECT_TRUE(CellUntouched(frame, 125, 39));
  ASSERT_EQ(bytes.size(), bytesBefore + 1);
  EXPECT_EQ(bytes.back(), *c.checkpoint);
  ASSERT_EQ(port.size(), portBefore + 1);
  EXPECT_EQ(port.back(), *c.checkpoint);

  // The byte and the port come after the digits, in that order.
  std::vector<testsupport::Access> writes;
  for (const auto& a : testsupport::Accesses(slice)) {
    if (a.op == board::TraceOp::MemWrite || a.op == board::TraceOp::IoWrite) writes.push_back(a);
  }
  // Guards the index below: with fewer than two writes, the unsigned size() - 2 would wrap around.
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2],
            (testsupport::Access{board::TraceOp::MemWrite, 8, CheckpointByte, *c.checkpoint}));
  EXPECT_EQ(writes.back(), (testsupport::Access{board::TraceOp::IoWrite, 8, 0x80, *c.checkpoint}));
}

INSTANTIATE_TEST_SUITE_P(Checkpoint, CheckpointTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The 28 progress-code pairs in their documented order, written again here from the design of the
// checkpoint display rather than taken from the module's table.
const std::pair<uint32_t, uint8_t> kCheckpointPairs[] = {
    {0x03020000, 0x10}, {0x00011000, 0x11}, {0x00061001, 0x15}, {0x00061000, 0x19},
    {0x00051000, 0x2B}, {0x00051001, 0x2C}, {0x00051002, 0x2D}, {0x00051003, 0x2E},
    {0x00051005, 0x2F}, {0x030F100B, 0x31}, {0x00010000, 0x32}, {0x00011001, 0x33},
    {0x00011007, 0x34}, {0x00011005, 0x35}, {0x00011008, 0x36}, {0x00061003, 0x37},
    {0x00061002, 0x3B}, {0x03021001, 0x4F}, {0x03041000, 0x60}, {0x03031004, 0xF0},
    {0x03031003, 0xF1}, {0x03031000, 0xF2}, {0x03031001, 0xF3}, {0x03031002, 0xF4},
    {0x03038000, 0xE0}, {0x03031005, 0xE1}, {0x03038003, 0xE2}, {0x03031006, 0xE3},
};

// Each progress code of the list, reported through the router, reaches port 0x80 and the
// checkpoint byte as its own checkpoint; the table holds the pairs in the same order and ends.
TEST(CheckpointDisplay, EveryProgressCodeOfTheListGivesItsCheckpoint) {
  ConsoleBoard b;
  ASSERT_TRUE(b.installed());
  for (const auto& [value, checkpoint] : kCheckpointPairs) {
    size_t before = b.board().port80().bytes().size();
    b.board().reportStatusCode(1, value);
    const auto& port = b.board().port80().bytes();
    ASSERT_EQ(port.size(), before + 1) << std::hex << value;
    EXPECT_EQ(port.back(), checkpoint) << std::hex << value;
    EXPECT_EQ(b.board().checkpointRegister().bytes().back(), checkpoint) << std::hex << value;
  }
  ASSERT_EQ(std::size(kCheckpointPairs), size_t{CHECKPOINT_TABLE_PAIRS});
  for (size_t i = 0; i < std::size(kCheckpointPairs); i++) {
    EXPECT_EQ(CheckpointTable[i].Value, kCheckpointPairs[i].first) << "pair " << i;
    EXPECT_EQ(CheckpointTable[i].Checkpoint, kCheckpointPairs[i].second) << "pair " << i;
  }
  EXPECT_EQ(CheckpointTable[CHECKPOINT_TABLE_PAIRS].Value, 0u);
}

// The first report runs with the attribute the boot left, so a listener that kept its first colour
// would fail on the second. With 0x1E the ink is Palette[1] and the background Palette[14]; the
// code 0x00011000 gives checkpoint 0x11, hence two equal digits.
TEST(CheckpointDisplay, AttributeIsReadAgainForEveryCheckpoint) {
  ConsoleBoard b;
  ASSERT_TRUE(b.installed());
  b.board().reportStatusCode(1, 0x03020000);
  b.board().pcd().set(PCD_TEXT_ATTRIBUTE, 0x1E);
  b.mark();
  b.board().reportStatusCode(1, 0x00011000);
  Frame frame = b.frame();
  EXPECT_TRUE(CellShows(frame, 123, 39, FontGlyph('1'), Palette[0x1], Palette[0xE]));
  EXPECT_TRUE(CellShows(frame, 124, 39, FontGlyph('1'), Palette[0x1], Palette[0xE]));
}

TEST(CheckpointDisplay, WithoutConsoleNothingIsWrittenAnywhere) {
  // The console's installation fails; the listener is registered all the same.
  ConsoleBoard b({{"pei.install_ppi_status", "0x80000009"}});
  ASSERT_FALSE(b.installed());
  // The entry point hands back the installation's error after the policy and the registration.
  EXPECT_EQ(b.board().entryStatus(), std::optional<EFI_STATUS>(0x80000009));
  EXPECT_EQ(b.board().pcd().values().count(152), 1u);
  ASSERT_EQ(b.board().statusCodes().callbacks(), 1u);
  b.mark();
  // One code goes through the table and one gives its low byte, so both ways to a checkpoint are
  // tried without a console. The lists below must be empty outright, which also covers the boot
  // itself.
  b.board().reportStatusCode(1, 0x03020000);
  b.board().reportStatusCode(2, 0x000000AB);
  Frame frame = b.frame();
  EXPECT_EQ(frame.pixelWrites, 0u);
  EXPECT_TRUE(b.board().checkpointRegister().bytes().empty());
  EXPECT_TRUE(b.board().port80().bytes().empty());
}

TEST(CheckpointDisplay, DeviceThatDroppedOffTheBusIsRestoredBeforeDrawing) {
  ConsoleBoard b;
  ASSERT_TRUE(b.installed());
  auto* topology = b.board().component<board::AspeedTopology>();
  ASSERT_NE(topology, nullptr);
  topology->busReset();
  // Proves that the reset really cut off the frame buffer; otherwise the test would pass without
  // any repair.
  ASSERT_FALSE(topology->frameBufferReaches(b.base()));

  b.mark();
  b.board().reportStatusCode(1, 0x03020000);
  auto slice = b.slice();
  EXPECT_TRUE(topology->frameBufferReaches(b.base()));
  // The repair's configuration writes come before the first pixel of the digits.
  size_t firstPixel = slice.size(), firstConfigWrite = slice.size();
  for (size_t i = 0; i < slice.size(); i++) {
    const auto& e = slice[i];
    // Pixels are 32-bit writes, so the 8-bit checkpoint byte is not taken for one. Configuration
    // data goes through ports 0xCFC to 0xCFF, where a narrow access may start at any of the four.
    if (e.op == board::TraceOp::MemWrite && e.width == 32) firstPixel = std::min(firstPixel, i);
    if (e.op == board::TraceOp::IoWrite && e.address >= 0xCFC && e.address <= 0xCFF) {
      firstConfigWrite = std::min(firstConfigWrite, i);
    }
  }
  ASSERT_LT(firstPixel, slice.size());
  EXPECT_LT(firstConfigWrite, firstPixel);
  EXPECT_EQ(b.board().checkpointRegister().bytes().back(), 0x10);
}

// A router that is missing or returns an error must not fail the module: the entry status stays
// EFI_SUCCESS, and later codes find no listener.
TEST(CheckpointDisplay, NoListenerWhenTheRouterIsMissingOrRefuses) {
  for (const char* router : {"absent", "fail"}) {
    ConsoleBoard b({{"ppi.status_code", router}});
    EXPECT_EQ(b.board().entryStatus(), std::optional<EFI_STATUS>(EFI_SUCCESS)) << router;
    EXPECT_EQ(b.board().statusCodes().callbacks(), 0u) << router;
    b.board().reportStatusCode(1, 0x03020000);
    EXPECT_TRUE(b.board().checkpointRegister().bytes().empty()) << router;
  }
}

}  // namespace
