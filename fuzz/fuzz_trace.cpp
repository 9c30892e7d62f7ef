// A trace file as `qelboard explain` reads it, any bytes as the file (plain CSV or gzip, as
// zlib takes either), with any range and kind of line asked for.
//
// Input: u8 flags (bit 0: --from given, bit 1: --to given, bits 2-4: --only, 0 none, then pci,
// vga, chip, flash, fb, port80, and 7 a kind that does not exist), u32 --from, u32 --to, then the
// file's bytes.
//
// Properties: explain answers 0 or 2 (1 is for an output that cannot be written, and its output
// here takes everything), never anything else, a crash or a hang; 0 for a plain file read to its
// end only when the file's last line is the end row, since a trace without it was cut short.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "support/FuzzBoard.h"
#include "tools/qelboard/ExplainCommand.h"

namespace {

// Takes every byte and keeps none, so that explain's printing costs nothing.
class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

const char* const Kinds[] = {"", "pci", "vga", "chip", "flash", "fb", "port80", "usb"};

bool EndsWithEndRow(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  size_t lineStart = text.rfind('\n');
  std::string_view last = text.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
  return last.find(",end,0,0x0,") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::InputFile file;
  static Discard discard;
  fuzzsupport::ByteReader input(data, size);
  uint8_t flags = input.u8();
  uint32_t from = input.u32(), to = input.u32();
  size_t header = size - input.remaining();
  qelboard::ExplainOptions options;
  options.trace = file.write(data + header, size - header);
  if (flags & 1) options.from = from;
  if (flags & 2) options.to = to;
  options.only = Kinds[(flags >> 2) & 7];
  std::ostream out(&discard), err(&discard);
  int status = qelboard::ExplainCommand(options, out, err);
  fuzzsupport::Require(status == 0 || status == 2, "explain answers 0 or 2");
  bool gzip = size - header >= 2 && data[header] == 0x1F && data[header + 1] == 0x8B;
  if (status == 0 && !gzip && !options.to) {
    std::string_view text(reinterpret_cast<const char*>(data + header), size - header);
    fuzzsupport::Require(EndsWithEndRow(text), "a plain trace read to its end passes only with its end row last");
  }
  return 0;
}
