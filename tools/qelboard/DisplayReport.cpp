/*
 * Adds two objects to the report from the state of the graphics chip: "display", the picture mode
 * decoded from it, and "vga", a hex dump of its registers keyed by register file and index. On a
 * board without the chip neither key is added. The dump does not depend on the decode, so it is
 * present even when there is no signal.
 */
#include <cmath>
#include <cstdio>

#include "board/chip/GraphicsChip.h"
#include "board/display/Scanout.h"
#include "tools/qelboard/BootActions.h"

namespace qelboard {
namespace {

std::string Hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The index becomes two upper-case hex digits: ("CR", 26) gives "CR1A". The buffer leaves room for
// a two-letter prefix.
std::string Name(const char* file, unsigned index) {
  char text[8];
  std::snprintf(text, sizeof text, "%s%02X", file, index);
  return text;
}

// `scale` is ten to the number of decimals kept: 59.9404 with 1000 becomes 59940.4, then 59940,
// then 59.94.
double Rounded(double value, double scale) { return std::round(value * scale) / scale; }

const char* KindName(board::ScanKind kind) {
  switch (kind) {
    case board::ScanKind::Text: return "text";
    case board::ScanKind::Planar16: return "planar16";
    case board::ScanKind::Planar256: return "planar256";
    case board::ScanKind::Packed: return "packed";
    default: return "none";
  }
}

}  // namespace

void AddDisplayReport(board::VirtualBoard& board, nlohmann::json& report) {
  const auto* chip = board.component<board::GraphicsChip>();
  if (!chip) return;

  board::DisplayState state = board::DecodeDisplay(*chip);
  nlohmann::json display = {{"signal", state.signal}};
  // A reader of the report finds either the mode's fields or a reason, told apart by "signal".
  if (state.signal) {
    display["kind"] = KindName(state.kind);
    display["width"] = state.width;
    display["height"] = state.height;
    display["bpp"] = state.bpp;
    display["pitch"] = state.pitch;
    display["refresh_hz"] = Rounded(state.refreshHz, 1000);
    display["pixel_clock_mhz"] = Rounded(state.pixelClockHz / 1e6, 1000);
  } else {
    display["reason"] = state.reason;
  }
  report["display"] = display;

  nlohmann::json vga = nlohmann::json::object();
  vga["MISC"] = Hex(chip->miscOutput());
  for (unsigned i = 0; i < board::GraphicsChip::SequencerCount; i++) {
    vga[Name("SR", i)] = Hex(chip->sequencer(static_cast<uint8_t>(i)));
  }
  for (unsigned i = 0; i < board::GraphicsChip::GraphicsCount; i++) {
    vga[Name("GR", i)] = Hex(chip->graphicsController(static_cast<uint8_t>(i)));
  }
  // The CRTC bounds name the last index, so these two loops include it, while the loops over
  // counts stop one short.
  for (unsigned i = 0; i <= board::GraphicsChip::StandardCrtcLast; i++) {
    vga[Name("CR", i)] = Hex(chip->crtc(static_cast<uint8_t>(i)));
  }
  for (unsigned i = board::GraphicsChip::ExtendedCrtcFirst; i <= board::GraphicsChip::ExtendedCrtcLast; i++) {
    vga[Name("CR", i)] = Hex(chip->crtc(static_cast<uint8_t>(i)));
  }
  for (unsigned i = 0; i < board::GraphicsChip::AttributeCount; i++) {
    vga[Name("AR", i)] = Hex(chip->attribute(static_cast<uint8_t>(i)));
  }
  report["vga"] = vga;
}

}  // namespace qelboard
