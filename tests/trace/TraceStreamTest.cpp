// The trace streamed to a file as the board runs reads back to the rows the board recorded, plain
// or gzip-compressed, byte for byte the CSV the in-memory trace writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "board/VirtualBoard.h"
#include "board/core/TraceCsv.h"
#include "board/core/TraceFile.h"
#include "board/core/TraceStream.h"
#include "fonts/TempDirectory.h"

namespace {

using board::TraceEntry;

std::vector<board::TraceRow> ReadBack(const std::string& path) {
  std::string error;
  auto reader = board::TraceFileReader::open(path, &error);
  EXPECT_TRUE(reader) << error;
  std::vector<board::TraceRow> rows;
  if (!reader) return rows;
  while (auto row = reader->next()) rows.push_back(*row);
  EXPECT_EQ(reader->error(), "");
  EXPECT_TRUE(reader->complete()) << path << " lacks its end row";
  return rows;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void ExpectSameRows(const std::vector<board::TraceRow>& rows, const std::vector<TraceEntry>& entries) {
  ASSERT_EQ(rows.size(), entries.size());
  for (size_t i = 0; i < rows.size(); i++) {
    ASSERT_EQ(rows[i].seq, i);
    const TraceEntry& a = rows[i].entry;
    const TraceEntry& b = entries[i];
    ASSERT_TRUE(a.op == b.op && a.width == b.width && a.address == b.address && a.value == b.value) << "row " << i;
  }
}

class TraceStreamTest : public qel::test::TempDirectoryTest {};

// A default boot is many chunks long; both files hold every row, in order, under its number.
TEST_F(TraceStreamTest, StreamedAndGzipTracesReadBackToTheRecordedRows) {
  for (const char* name : {"boot.csv", "boot.csv.gz"}) {
    SCOPED_TRACE(name);
    board::VirtualBoard b;
    std::string error;
    auto stream = board::TraceStream::open(PathOf(name), &error);
    ASSERT_TRUE(stream) << error;
    EXPECT_EQ(stream->compressed(), std::string(name).ends_with(".gz"));
    b.trace().streamTo(std::move(stream));
    ASSERT_EQ(b.boot(), EFI_SUCCESS);
    ASSERT_TRUE(b.trace().finishStream(&error)) << error;
    ASSERT_GT(b.trace().size(), 3 * board::TraceStream::ChunkEntries);
    ExpectSameRows(ReadBack(PathOf(name)), b.trace().entries());
    if (!std::string(name).ends_with(".gz")) {
      ASSERT_TRUE(b.trace().writeCsv(PathOf("kept.csv"), &error)) << error;
      EXPECT_TRUE(Contents(PathOf(name)) == Contents(PathOf("kept.csv")));
    }
  }
}

// The stream numbers rows from where the board is when it starts; a trace with no rows is its
// header alone; a board that keeps nothing still counts. Each file already holds a longer one,
// as a trace run again over the last one's file does: none of the old bytes may remain.
TEST_F(TraceStreamTest, RowsAreNumberedInTheWholeTraceAndNothingIsKeptWhenNotAsked) {
  for (const char* name : {"late.csv", "empty.csv", "empty.csv.gz"}) {
    std::ofstream(PathOf(name)) << std::string(3 * board::TraceCsvRowMax, 'x') << "\n";
  }
  board::VirtualBoard b;
  b.trace().setRecording(false);
  b.trace().record(board::TraceOp::IoWrite, 8, 0x80, 0x12);
  b.trace().streamTo(board::TraceStream::open(PathOf("late.csv"), nullptr));
  b.trace().record(board::TraceOp::IoRead, 32, 0xCF8, 0x80000000u);
  b.trace().record(board::TraceOp::Mm7Write, 64, 1, 0xFFFFFFFFFFFFFFFFull);
  ASSERT_TRUE(b.trace().finishStream(nullptr));
  EXPECT_EQ(Contents(PathOf("late.csv")),
            "seq,op,width,address,value\n1,io_read,32,0xcf8,0x80000000\n2,mm7_write,64,0x1,0xffffffffffffffff\n"
            "3,end,0,0x0,0x2\n");
  EXPECT_EQ(b.trace().size(), 0u);
  EXPECT_EQ(b.trace().total(), 3u);
  EXPECT_EQ(b.trace().count(board::TraceOp::IoWrite), 1u);

  for (const char* name : {"empty.csv", "empty.csv.gz"}) {
    ASSERT_TRUE(board::TraceStream::open(PathOf(name), nullptr)->finish(nullptr));
    EXPECT_TRUE(ReadBack(PathOf(name)).empty()) << name;
  }
  EXPECT_EQ(Contents(PathOf("empty.csv")), std::string(board::TraceCsvHeader) + "0,end,0,0x0,0x0\n");
}

// Space is set aside ahead of the rows while they are written; once the file is closed it holds
// no more than its rows, whether it was new or longer before.
TEST_F(TraceStreamTest, TheSpaceSetAsideForRowsGoesWhenTheFileCloses) {
  std::ofstream(PathOf("longer.csv")) << std::string(1 << 20, 'x');
  for (const char* name : {"new.csv", "longer.csv"}) {
    SCOPED_TRACE(name);
    board::VirtualBoard b;
    b.trace().setRecording(false);
    b.trace().streamTo(board::TraceStream::open(PathOf(name), nullptr));
    for (uint32_t i = 0; i < 3 * board::TraceStream::ChunkEntries; i++) b.trace().record(board::TraceOp::MemWrite, 32, i, i);
    ASSERT_TRUE(b.trace().finishStream(nullptr));
    struct stat info {};
    ASSERT_EQ(::stat(PathOf(name).c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), Contents(PathOf(name)).size());
    EXPECT_EQ(ReadBack(PathOf(name)).size(), 3 * board::TraceStream::ChunkEntries);
    EXPECT_LE(static_cast<uint64_t>(info.st_blocks) * 512, static_cast<uint64_t>(info.st_size) + (64 << 10));
  }
}

// A write that fails is reported, not passed off as a whole trace, on a file that has no length.
TEST(TraceStreamFailure, AFullDeviceIsReportedAsACutShortTrace) {
  auto stream = board::TraceStream::open("/dev/full", nullptr);
  if (!stream) GTEST_SKIP() << "no /dev/full here";
  std::string error;
  EXPECT_FALSE(stream->finish(&error));
  EXPECT_NE(error.find("cut short"), std::string::npos);
}

// Rows formatted by hand must be the rows printf would give, at every length of number.
TEST(TraceCsv, RowsMatchTheirFormatAtEveryLength) {
  const struct {
    uint64_t seq;
    TraceEntry entry;
    const char* row;
  } cases[] = {
      {0, {0, 0, board::TraceOp::Pause, 8}, "0,pause,8,0x0,0x0\n"},
      {9, {0xF, 0x3DA, board::TraceOp::IoRead, 8}, "9,io_read,8,0x3da,0xf\n"},
      {10, {0x1A03, 0xCFC, board::TraceOp::IoRead, 16}, "10,io_read,16,0xcfc,0x1a03\n"},
      {99999, {0x80000000, 0xFFFFFFFF, board::TraceOp::MemWrite, 32}, "99999,mem_write,32,0xffffffff,0x80000000\n"},
      {18446744073709551615ull, {0x123456789ull, 7, board::TraceOp::IrqRestore, 64},
       "18446744073709551615,irq_restore,64,0x7,0x123456789\n"},
  };
  for (const auto& c : cases) {
    char text[board::TraceCsvRowMax + 16];
    EXPECT_EQ(std::string(text, board::FormatTraceRow(text, c.seq, c.entry)), c.row);
    board::TraceRowWriter rows(c.seq);
    EXPECT_EQ(std::string(text, rows.write(text, c.entry)), c.row);
    auto parsed = board::ParseTraceRow(std::string_view(c.row).substr(0, std::string_view(c.row).size() - 1));
    ASSERT_TRUE(parsed) << c.row;
    EXPECT_EQ(parsed->seq, c.seq);
    EXPECT_EQ(parsed->entry.value, c.entry.value);
  }
  // Counting up carries through every digit.
  board::TraceRowWriter rows(999);
  char text[board::TraceCsvRowMax + 16];
  rows.write(text, {});
  EXPECT_EQ(std::string(text, rows.write(text, {})), "1000,io_read,0,0x0,0x0\n");
  for (const char* bad : {"1,io_read,8,0x80", "x,io_read,8,0x80,0x1", "1,io_peek,8,0x80,0x1", "1,io_read,12,0x80,0x1",
                          "1,io_read,8,80,0x1", "1,io_read,8,0x80,0x1,2"}) {
    EXPECT_FALSE(board::ParseTraceRow(bad)) << bad;
  }
}

// The end row says the trace is whole, and only when it counts the rows before it and nothing
// follows it; a trace that stops without it, at a line end or in the middle of a row, was cut.
TEST_F(TraceStreamTest, OnlyATraceEndingInItsEndRowIsWhole) {
  const std::string header(board::TraceCsvHeader);
  const std::string rows = "7,io_write,8,0x80,0x1\n8,pause,8,0x0,0x0\n";
  struct {
    const char* name;
    std::string text;
    bool complete;
    const char* error;
  } cases[] = {
      {"whole.csv", header + rows + "9,end,0,0x0,0x2\n", true, ""},
      {"empty.csv", header + "0,end,0,0x0,0x0\n", true, ""},
      {"cut-at-a-row.csv", header + rows, false, ""},
      {"cut-in-a-row.csv", header + rows + "9,io_re", false, "line 4 stops in the middle: the trace was cut short"},
      {"end-counts-more.csv", header + rows + "9,end,0,0x0,0x3\n", false, "line 4 ends a trace of 3 rows up to 9"},
      {"end-numbers-past.csv", header + rows + "12,end,0,0x0,0x2\n", false, "ends a trace of 2 rows up to 12"},
      {"row-after-end.csv", header + rows + "9,end,0,0x0,0x2\n9,pause,8,0x0,0x0\n", false,
       "line 5 follows the end row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(PathOf(c.name), std::ios::binary) << c.text;
    std::string error;
    auto reader = board::TraceFileReader::open(PathOf(c.name), &error);
    ASSERT_TRUE(reader) << error;
    while (reader->next()) {
    }
    EXPECT_EQ(reader->complete(), c.complete);
    EXPECT_NE(reader->error().find(c.error), std::string::npos) << reader->error();
    if (c.error[0] == 0) EXPECT_EQ(reader->error(), "");
  }
}

TEST_F(TraceStreamTest, AFileThatIsNotATraceIsRefused) {
  std::ofstream(PathOf("other.csv")) << "a,b,c\n";
  std::string error;
  EXPECT_FALSE(board::TraceFileReader::open(PathOf("other.csv"), &error));
  EXPECT_NE(error.find("not a trace"), std::string::npos);
  EXPECT_FALSE(board::TraceFileReader::open(PathOf("missing.csv"), &error));
  std::ofstream(PathOf("broken.csv")) << "seq,op,width,address,value\n0,pause,8,0x0,0x0\n1,pause\n";
  auto reader = board::TraceFileReader::open(PathOf("broken.csv"), &error);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->next());
  EXPECT_FALSE(reader->next());
  EXPECT_NE(reader->error().find("line 3"), std::string::npos);
}

// A line is refused once it is longer than any row, and a line holding a NUL is no row: a
// source without line ends (a device of zeros, one endless line) ends the read at once instead
// of being read for ever.
TEST_F(TraceStreamTest, ALineLongerThanAnyRowOrHoldingANulIsRefusedAtOnce) {
  std::string error;
  EXPECT_FALSE(board::TraceFileReader::open("/dev/zero", &error));
  EXPECT_NE(error.find("not a trace"), std::string::npos);
  const std::string header(board::TraceCsvHeader);
  const std::string longest = "18446744073709551615,irq_restore,64,0xffffffff,0xffffffffffffffff";
  ASSERT_LT(longest.size(), board::TraceCsvRowMax);
  struct {
    const char* name;
    std::string text;
    bool firstRowRead;
  } cases[] = {
      {"long.csv", header + std::string(8 << 20, '1') + "\n", false},
      {"long-header.csv", std::string(1 << 20, 's') + "\n", false},
      {"nul.csv", header + "0,pause,8,0x0,0x0" + std::string(1, '\0') + "junk\n", false},
      {"longest.csv", header + longest + "\r\n" + longest + "x\n", true},
  };
  for (const auto& c : cases) {
    std::ofstream(PathOf(c.name), std::ios::binary) << c.text;
    auto reader = board::TraceFileReader::open(PathOf(c.name), &error);
    if (c.text.starts_with(header)) {
      ASSERT_TRUE(reader) << c.name;
    } else {
      EXPECT_FALSE(reader) << c.name;
      continue;
    }
    if (c.firstRowRead) ASSERT_TRUE(reader->next()) << c.name;
    EXPECT_FALSE(reader->next()) << c.name;
    EXPECT_NE(reader->error().find(c.firstRowRead ? "line 3 is not" : "line 2 is not"), std::string::npos) << c.name;
  }
}

}  // namespace
