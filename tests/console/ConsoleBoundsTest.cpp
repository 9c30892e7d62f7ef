// Calls from other modules with positions outside the grid, strings that never end or run past
// the right edge, and a frame-buffer base that leaves no room for the frame: every write must stay
// inside the 1024 x 768 frame, every call must return, and a string must not be read beyond what
// is drawn.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "ConsoleSupport.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/pcipath/FrameBufferBase.h"

using board::TraceOp;
using namespace consoletest;

namespace {

struct Cell {
  uint8_t column, row;
};

class ConsoleOutsideGrid : public ::testing::TestWithParam<Cell> {};

// Dropped whole: no pixel, and no placement check either, so the call touches no hardware.
TEST_P(ConsoleOutsideGrid, CharacterTouchesNothing) {
  ConsoleBoard b({{testsupport::PlacementSelectorKey, "0x40000000"}});
  b.mark();
  b.console().PutChar(GetParam().column, GetParam().row, 0xF0, 'A');
  EXPECT_TRUE(b.slice().empty());
}

// The string and line operations still make their device check, then draw nothing.
TEST_P(ConsoleOutsideGrid, StringLineAndStatusLineDrawNothing) {
  ConsoleBoard b;
  b.mark();
  EXPECT_EQ(b.console().PutString(GetParam().column, GetParam().row, 0xF0, Bytes("ABC")), 0);
  if (GetParam().row > 39) {
    b.console().FillLine(GetParam().row);
    b.console().PutStatusLine(GetParam().row, Bytes("Hello"));
  }
  for (const auto& e : b.slice()) ASSERT_NE(e.op, TraceOp::MemWrite);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleOutsideGrid,
                         ::testing::Values(Cell{128, 0}, Cell{255, 0}, Cell{0, 40}, Cell{0, 255},
                                           Cell{200, 100}, Cell{128, 39}, Cell{127, 40}));

// A 10,000-byte string stops at the right edge: the count never wraps, and all of it stays on
// its row inside the frame.
TEST(ConsoleBounds, LongStringStopsAtTheRightEdge) {
  struct Case {
    uint8_t column, row;
    uint8_t drawn;
  };
  std::string text(10000, 'W');
  for (Case c : {Case{0, 0, 128}, Case{100, 39, 28}, Case{127, 20, 1}}) {
    ConsoleBoard b;
    b.mark();
    EXPECT_EQ(b.console().PutString(c.column, c.row, 0xF0, Bytes(text)), c.drawn) << int(c.column);
    Frame frame = b.frame();
    EXPECT_TRUE(frame.stray.empty());
    EXPECT_EQ(frame.pixelWrites, 152u * c.drawn);
    for (unsigned col = c.column; col < 128; col++) {
      EXPECT_TRUE(CellShows(frame, col, c.row, FontGlyph('W'), 0xFFFFFF, 0));
    }
  }
}

// A message that fills the row pushes its dot off the grid; the band and message still appear.
TEST(ConsoleBounds, StatusLineWithAFullRowDropsItsDot) {
  ConsoleBoard b;
  b.mark();
  b.console().PutStatusLine(0, Bytes(std::string(10000, 'M')));
  Frame frame = b.frame();
  EXPECT_TRUE(frame.stray.empty());
  EXPECT_EQ(frame.pixelWrites, 152u * (108 + 128));
  EXPECT_TRUE(CellShows(frame, 127, 0, FontGlyph('M'), 0, 0xFFFFFF));
}

// Bytes placed just before an inaccessible page: any read past what the call needs faults.
class GuardedBytes {
 public:
  GuardedBytes() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    memory_ = static_cast<uint8_t*>(
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(memory_ + page_, page_, PROT_NONE);
  }
  ~GuardedBytes() { munmap(memory_, 2 * page_); }
  // `count` bytes of `fill` ending at the guard page, the last of them a zero when `terminated`.
  const UINT8* bytes(size_t count, uint8_t fill, bool terminated) {
    std::memset(memory_ + page_ - count, fill, count);
    if (terminated) memory_[page_ - 1] = 0;
    return memory_ + page_ - count;
  }

 private:
  size_t page_;
  uint8_t* memory_;
};

TEST(ConsoleBounds, StringIsNotReadBeyondWhatIsDrawn) {
  GuardedBytes guarded;
  struct Case {
    uint8_t column, row;
    size_t bytes;  // readable bytes before the guard page
    bool terminated;
    uint8_t drawn;
  };
  for (Case c : {Case{120, 0, 8, false, 8}, Case{0, 3, 128, false, 128}, Case{127, 39, 1, false, 1},
                 // the zero is the last byte read
                 Case{0, 0, 3, true, 2}, Case{126, 0, 3, true, 2},
                 // positions outside the grid read no byte at all
                 Case{0, 40, 0, false, 0}, Case{128, 0, 0, false, 0}, Case{255, 255, 0, false, 0}}) {
    ConsoleBoard b;
    EXPECT_EQ(b.console().PutString(c.column, c.row, 0xF0,
                                    guarded.bytes(c.bytes, 'x', c.terminated)),
              c.drawn)
        << int(c.column) << "," << int(c.row);
  }
}

TEST(ConsoleBounds, NullStringIsEmpty) {
  ConsoleBoard b;
  b.mark();
  EXPECT_EQ(b.console().PutString(0, 0, 0xF0, nullptr), 0);
  b.console().PutStatusLine(1, nullptr);
  Frame frame = b.frame();
  EXPECT_TRUE(frame.stray.empty());
  EXPECT_EQ(frame.pixelWrites, 152u * 109);  // the band and the dot in cell 0
  EXPECT_TRUE(CellShows(frame, 0, 1, GlyphFullStop, 0x101010, 0xFFFFFF));
}

// A base whose frame would run past 4 GiB would wrap its lower lines into low memory; such a
// frame is not drawn. The highest base that still holds the whole frame is drawn normally.
TEST(ConsoleBounds, FrameThatWouldWrapPast4GiBIsNotDrawn) {
  struct Case {
    uint32_t base;
    bool drawn;
  };
  // Only a sound base is drawn at: a multiple of 16 MiB whose 17 MiB window ends by 4 GiB.
  for (Case c : {Case{0xFE000000, true}, Case{0xFF000000, false}, Case{0xFFD00000, false},
                 Case{0xFFD00004, false}, Case{0xFFFFF000, false}}) {
    ConsoleBoard b;
    b.board().pcd().set(PCD_FRAME_BUFFER_BASE, c.base);
    b.mark();
    b.console().PutChar(127, 39, 0xF0, 'A');
    b.console().ClearScreen();
    Frame frame(c.base);
    frame.apply(b.slice());
    // A refused base is logged once, and the module's own checkpoint display shows that error
    // code's checkpoint: the one write outside the frame.
    std::vector<std::pair<uint64_t, uint64_t>> stray;
    for (const board::TraceEntry& e : frame.stray) stray.emplace_back(e.address, e.value);
    using Writes = std::vector<std::pair<uint64_t, uint64_t>>;
    const Writes checkpoint = {{0xFED40F80, FRAME_BUFFER_BASE_REFUSED_VALUE & 0xFF}};
    EXPECT_EQ(stray, c.drawn ? Writes{} : checkpoint) << std::hex << c.base;
    EXPECT_EQ(frame.pixelWrites, c.drawn ? 152u + 786432u : 0u) << std::hex << c.base;
  }
}

}  // namespace
