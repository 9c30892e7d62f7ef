/*
 * Turns trace entries into CSV rows and an end line, and parses both back. Each Put helper writes
 * one field at a pointer and returns the position after it, so a row is built by passing that
 * pointer along. Some helpers copy more bytes than the field needs, and what follows overwrites
 * the surplus. The parsers give nullopt unless the whole line fits.
 */
#include "board/core/TraceCsv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace board {
namespace {

// Op names and widths as text with their lengths, so a row is a few copies.
struct Text {
  char bytes[16];
  size_t length;
};

constexpr Text Literal(std::string_view text) {
  Text t{};
  for (size_t i = 0; i < text.size(); i++) t.bytes[i] = text[i];
  t.length = text.size();
  return t;
}

Text OpText(TraceOp op) {
  static const auto table = [] {
    // One slot more than there are ops: Count and, through the clamp below, larger values show as
    // "unknown".
    std::array<Text, static_cast<size_t>(TraceOp::Count) + 1> names{};
    for (size_t i = 0; i < names.size(); i++) names[i] = Literal(TraceOpName(static_cast<TraceOp>(i)));
    return names;
  }();
  return table[std::min(static_cast<size_t>(op), static_cast<size_t>(TraceOp::Count))];
}

char* PutText(char* out, const Text& text) {
  std::memcpy(out, text.bytes, sizeof text.bytes);  // the row buffer has room for the whole copy
  return out + text.length;
}

char* PutDecimal(char* out, uint64_t value) {
  // The largest 64-bit value has 20 digits; the do loop makes 0 print as one digit.
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* PutWidth(char* out, uint8_t width) {
  switch (width) {
    case 8: *out++ = '8'; return out;
    case 16: std::memcpy(out, "16", 2); return out + 2;
    case 32: std::memcpy(out, "32", 2); return out + 2;
    case 64: std::memcpy(out, "64", 2); return out + 2;
    default: return PutDecimal(out, width);
  }
}

// Two hex digits for each byte value, the first digit in the low byte (as they lie in memory).
constexpr std::array<uint16_t, 256> HexPairs = [] {
  std::array<uint16_t, 256> pairs{};
  constexpr char digits[] = "0123456789abcdef";
  for (unsigned b = 0; b < 256; b++) {
    // For 0x3f the low byte is '3' and the high byte 'f', which a little-endian store lays down as
    // "3f".
    pairs[b] = static_cast<uint16_t>(digits[b >> 4] | digits[b & 15] << 8);
  }
  return pairs;
}();

// The eight hex digits of a 32-bit value as eight bytes, most significant digit first in
// memory: four table look-ups, one per byte.
uint64_t HexDigits32(uint32_t value) {
  return uint64_t{HexPairs[value >> 24]} | uint64_t{HexPairs[(value >> 16) & 0xFF]} << 16 |
         uint64_t{HexPairs[(value >> 8) & 0xFF]} << 32 | uint64_t{HexPairs[value & 0xFF]} << 48;
}

// `digits` of the value's lowest digits; the row buffer has room for the whole 8-byte store.
char* PutDigits32(char* out, uint32_t value, size_t digits) {
  // The shift drops leading digits: 0x3f8 with 3 digits is "000003f8" shifted by 40 bits, leaving
  // "3f8" and zero bytes. `digits` must be 1 to 8, since 0 would shift by the full 64 bits.
  uint64_t text = HexDigits32(value) >> (8 * (8 - digits));
  std::memcpy(out, &text, 8);
  return out + digits;
}

char* PutHex(char* out, uint64_t value) {
  out[0] = '0';
  out[1] = 'x';
  // Significant bits rounded up to whole digits: 0x3f8 has 10 bits, so (10 + 3) / 4 = 3. Zero is
  // handled apart because __builtin_clzll(0) is undefined.
  size_t nibbles = value == 0 ? 1 : static_cast<size_t>(64 - __builtin_clzll(value) + 3) / 4;
  if (nibbles <= 8) return PutDigits32(out + 2, static_cast<uint32_t>(value), nibbles);
  out = PutDigits32(out + 2, static_cast<uint32_t>(value >> 32), nibbles - 8);
  return PutDigits32(out, static_cast<uint32_t>(value), 8);
}

char* PutRowTail(char* out, const TraceEntry& entry) {
  *out++ = ',';
  out = PutText(out, OpText(entry.op));
  *out++ = ',';
  out = PutWidth(out, entry.width);
  *out++ = ',';
  out = PutHex(out, entry.address);
  *out++ = ',';
  out = PutHex(out, entry.value);
  *out++ = '\n';
  return out;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base) {
  if (base == 16) {
    if (text.size() < 3 || text[0] != '0' || text[1] != 'x') return false;
    text.remove_prefix(2);
  }
  // from_chars takes no 0x prefix, hence its removal above. Empty text, a value too large for T
  // and leftover characters all fail.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

char* FormatTraceRow(char* out, uint64_t seq, const TraceEntry& entry) {
  return PutRowTail(PutDecimal(out, seq), entry);
}

TraceRowWriter::TraceRowWriter(uint64_t firstSeq) {
  char text[20];
  char* end = PutDecimal(text, firstSeq);
  size_t length = static_cast<size_t>(end - text);
  // Right-aligned: 42 lies in digits_[22] and digits_[23], with free places in front for the
  // number to grow.
  first_ = DigitRoom - length;
  std::memcpy(digits_ + first_, text, length);
}

// Adds one from the last digit, turning nines to zeros until another digit takes the carry: 1299
// becomes 1300. When all are nines, as in 999, the number gains a place at the front.
void TraceRowWriter::countUp() {
  size_t at = DigitRoom;
  while (at > first_) {
    char& digit = digits_[--at];
    if (digit != '9') {
      digit++;
      return;
    }
    digit = '0';
  }
  digits_[--first_] = '1';
}

char* TraceRowWriter::write(char* out, const TraceEntry& entry) {
  size_t length = DigitRoom - first_;
  std::memcpy(out, digits_ + first_, DigitRoom);  // the row buffer has room for the whole copy
  countUp();
  return PutRowTail(out + length, entry);
}

char* FormatTraceEnd(char* out, uint64_t nextSeq, uint64_t rows) {
  out = PutDecimal(out, nextSeq);
  std::memcpy(out, ",end,0,0x0,", 11);
  out = PutHex(out + 11, rows);
  *out++ = '\n';
  return out;
}

std::optional<TraceEnd> ParseTraceEnd(std::string_view line) {
  size_t comma = line.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  constexpr std::string_view Middle = ",end,0,0x0,";
  if (line.substr(comma, Middle.size()) != Middle) return std::nullopt;
  TraceEnd end;
  if (!ParseNumber(line.substr(0, comma), end.nextSeq, 10) ||
      !ParseNumber(line.substr(comma + Middle.size()), end.rows, 16)) {
    return std::nullopt;
  }
  return end;
}

std::optional<TraceOp> TraceOpFromName(std::string_view name) {
  // Stops before Count, so the "unknown" that TraceOpName gives for it is not accepted as an op.
  for (size_t op = 0; op < static_cast<size_t>(TraceOp::Count); op++) {
    if (name == TraceOpName(static_cast<TraceOp>(op))) return static_cast<TraceOp>(op);
  }
  return std::nullopt;
}

std::optional<TraceRow> ParseTraceRow(std::string_view line) {
  std::string_view fields[5];
  for (size_t i = 0; i < 5; i++) {
    size_t comma = line.find(',');
    // The first four fields must end at a comma and the fifth must not, so a line with fewer or
    // more fields is refused.
    if ((comma == std::string_view::npos) != (i == 4)) return std::nullopt;
    fields[i] = line.substr(0, comma);
    line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
  }
  TraceRow row;
  std::optional<TraceOp> op = TraceOpFromName(fields[1]);
  unsigned width = 0;
  // The width is checked as unsigned before it is narrowed to uint8_t, so 264 cannot pass as 8.
  if (!op || !ParseNumber(fields[0], row.seq, 10) || !ParseNumber(fields[2], width, 10) ||
      (width != 8 && width != 16 && width != 32 && width != 64) ||
      !ParseNumber(fields[3], row.entry.address, 16) || !ParseNumber(fields[4], row.entry.value, 16)) {
    return std::nullopt;
  }
  row.entry.op = *op;
  row.entry.width = static_cast<uint8_t>(width);
  return row;
}

}  // namespace board
