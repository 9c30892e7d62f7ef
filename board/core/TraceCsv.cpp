#include "board/core/TraceCsv.h"

#include <charconv>
#include <cstring>

namespace board {
namespace {

char* PutDecimal(char* out, uint64_t value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* PutHex(char* out, uint64_t value) {
  static constexpr char Digits[] = "0123456789abcdef";
  *out++ = '0';
  *out++ = 'x';
  int nibbles = value == 0 ? 1 : (64 - __builtin_clzll(value) + 3) / 4;
  for (int i = nibbles - 1; i >= 0; i--) *out++ = Digits[(value >> (4 * i)) & 0xF];
  return out;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base) {
  if (base == 16) {
    if (text.size() < 3 || text[0] != '0' || text[1] != 'x') return false;
    text.remove_prefix(2);
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

char* FormatTraceRow(char* out, uint64_t seq, const TraceEntry& entry) {
  out = PutDecimal(out, seq);
  *out++ = ',';
  const char* name = TraceOpName(entry.op);
  size_t length = std::strlen(name);
  std::memcpy(out, name, length);
  out += length;
  *out++ = ',';
  out = PutDecimal(out, entry.width);
  *out++ = ',';
  out = PutHex(out, entry.address);
  *out++ = ',';
  out = PutHex(out, entry.value);
  *out++ = '\n';
  return out;
}

std::optional<TraceOp> TraceOpFromName(std::string_view name) {
  for (size_t op = 0; op < static_cast<size_t>(TraceOp::Count); op++) {
    if (name == TraceOpName(static_cast<TraceOp>(op))) return static_cast<TraceOp>(op);
  }
  return std::nullopt;
}

std::optional<TraceRow> ParseTraceRow(std::string_view line) {
  std::string_view fields[5];
  for (size_t i = 0; i < 5; i++) {
    size_t comma = line.find(',');
    if ((comma == std::string_view::npos) != (i == 4)) return std::nullopt;
    fields[i] = line.substr(0, comma);
    line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
  }
  TraceRow row;
  std::optional<TraceOp> op = TraceOpFromName(fields[1]);
  unsigned width = 0;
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
