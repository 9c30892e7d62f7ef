#pragma once
// The trace's CSV rows, both ways: `seq,op,width,address,value` with the sequence number in
// decimal and address and value in lowercase hex with `0x`. Written by hand rather than with
// printf-family formatting: a long boot writes millions of rows, and the format is fixed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/core/Trace.h"

namespace board {

inline constexpr std::string_view TraceCsvHeader = "seq,op,width,address,value\n";
// The longest row: 20 digits of seq, the longest op name, a width, 8 and 16 hex digits, commas.
inline constexpr size_t TraceCsvRowMax = 20 + 1 + 11 + 1 + 3 + 1 + 10 + 1 + 18 + 1;

// Writes one row at `out` (room for TraceCsvRowMax bytes) and returns the end.
char* FormatTraceRow(char* out, uint64_t seq, const TraceEntry& entry);

// Rows with consecutive sequence numbers, the number kept as decimal text and counted up in
// place: a trace is written row after row, and dividing by ten for each of them is most of the
// cost of a row.
class TraceRowWriter {
 public:
  explicit TraceRowWriter(uint64_t firstSeq);
  // Writes the row of `entry` under the current number at `out` (room for TraceCsvRowMax bytes),
  // counts the number up and returns the end.
  char* write(char* out, const TraceEntry& entry);

 private:
  void countUp();
  static constexpr size_t DigitRoom = 24;
  // The number is digits_[first_, DigitRoom); the room behind it lets a row copy a fixed
  // DigitRoom bytes (a copy of variable length is a library call per row).
  char digits_[2 * DigitRoom] = {};
  size_t first_;
};

// The last line of a whole trace: `N,end,0,0x0,0xCOUNT`, N the number the next row would have
// had and COUNT the rows in the file, in the columns of a row so that a CSV reader takes it as
// one more line. Written after every other row has reached the file, so a trace that lacks it
// was cut short (the boot stopped, or a write failed).
inline constexpr std::string_view TraceEndOp = "end";
char* FormatTraceEnd(char* out, uint64_t nextSeq, uint64_t rows);
struct TraceEnd {
  uint64_t nextSeq = 0;
  uint64_t rows = 0;
};
std::optional<TraceEnd> ParseTraceEnd(std::string_view line);

struct TraceRow {
  uint64_t seq = 0;
  TraceEntry entry{};
};

// One row without its line end; nullopt when it is not a row of this format (the header
// included).
std::optional<TraceRow> ParseTraceRow(std::string_view line);
std::optional<TraceOp> TraceOpFromName(std::string_view name);

}  // namespace board
