/*
 * Turns a chip's registers and video memory into one picture in two steps. DecodeDisplay reads the
 * timing and format registers and returns either a usable mode or the reason there is none;
 * ScanOut picks a renderer by the mode's kind and fills an image of the decoded size. The
 * renderers take size and start from the state but read row height, VGA row stride, palette and
 * cursor from the chip again, so the registers must not change between the two calls. Pixels are
 * 0x00RRGGBB values, stored row by row.
 */
#include "board/display/Scanout.h"

#include <cstdio>
#include <vector>

#include "board/display/PixelClock.h"

namespace board {
namespace {

// Both ends of these ranges are accepted. The messages in DecodeDisplay spell the same limits out
// as text, so a change here needs one there too.
constexpr double MinLineRate = 15e3, MaxLineRate = 135e3;
constexpr double MinFrameRate = 40, MaxFrameRate = 150;

unsigned Bit(uint8_t value, unsigned bit) { return (value >> bit) & 1u; }

std::string Hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The other fields keep their defaults, so a caller sees zero sizes and rates whatever was decoded
// before the failure.
DisplayState NoSignal(std::string reason) {
  DisplayState state;
  state.reason = std::move(reason);
  return state;
}

// Repeating the top two bits at the bottom makes the range reach both ends: 0x3F becomes 0xFF and
// 0x20 becomes 0x82, where a plain shift would stop at 0xFC.
uint32_t Widen6(uint8_t level) {
  level &= 0x3F;
  return static_cast<uint32_t>((level << 2) | (level >> 4));
}

uint32_t DacColour(const GraphicsChip& chip, uint8_t index) {
  DacEntry e = chip.dac(static_cast<uint8_t>(index & chip.pixelMask()));
  return (Widen6(e.red) << 16) | (Widen6(e.green) << 8) | Widen6(e.blue);
}

// A 4-bit colour through the attribute palette to its DAC index.
uint8_t AttributeToDac(const GraphicsChip& chip, unsigned colour) {
  // AR10 bit 7 chooses where DAC index bits 4-5 come from: AR14 when set, the palette entry when
  // clear. Bits 6-7 come from AR14 bits 2-3 in both cases. With AR14 = 0x05 and a palette entry of
  // 0x3A, the index is 0x5A with the bit set and 0x7A with it clear.
  uint8_t mode = chip.attribute(0x10);
  uint8_t select = chip.attribute(0x14);
  colour &= chip.attribute(0x12) & 0x0F;
  uint8_t palette = chip.attribute(static_cast<uint8_t>(colour));
  uint8_t index = (mode & 0x80) ? static_cast<uint8_t>(((select & 0x03) << 4) | (palette & 0x0F))
                                : static_cast<uint8_t>(palette & 0x3F);
  return static_cast<uint8_t>(index | ((select & 0x0C) << 4));
}

// Plane offsets of memory-address-counter values: byte, word or doubleword addressing.
unsigned AddressShift(const GraphicsChip& chip) {
  // The doubleword bit is tested first, so it wins whatever CR17 holds.
  if (chip.crtc(0x14) & 0x40) return 2;
  if ((chip.crtc(0x17) & 0x40) == 0) return 1;
  return 0;
}

// Source row for a screen line: line doubling, then the rows of one character or memory line.
uint32_t ScanLine(const GraphicsChip& chip, uint32_t y) {
  return (chip.crtc(0x09) & 0x80) ? y >> 1 : y;
}

bool CharacterIsText(const GraphicsChip& chip) { return (chip.graphicsController(0x06) & 1) == 0; }

RgbImage Blank(uint32_t width, uint32_t height, uint32_t colour) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, colour);
  return image;
}

void RenderText(const GraphicsChip& chip, const DisplayState& s, RgbImage& image) {
  const uint8_t* characters = chip.plane(0);
  const uint8_t* attributes = chip.plane(1);
  const uint8_t* font = chip.plane(2);
  const unsigned cellWidth = (chip.sequencer(0x01) & 1) ? 8 : 9;
  const unsigned cellHeight = (chip.crtc(0x09) & 0x1F) + 1u;
  const unsigned shift = AddressShift(chip);
  const uint32_t rowStride = 2u * chip.crtc(0x13);
  const uint8_t mode = chip.attribute(0x10);
  const bool blink = (mode & 0x08) != 0;
  const bool lineGraphics = (mode & 0x04) != 0;
  const uint8_t pan = chip.attribute(0x13);
  // Nine-dot cells count panning from one: values 0 to 7 shift the picture left by 1 to 8 dots,
  // and 8 or more means no shift. Eight-dot cells shift by the low three bits as they stand.
  const unsigned panDots = cellWidth == 9 ? (pan < 8 ? pan + 1u : 0u) : (pan & 7u);
  const uint8_t mapSelect = chip.sequencer(0x03);
  static constexpr uint32_t MapOffset[8] = {0x0000, 0x4000, 0x8000, 0xC000,
                                            0x2000, 0x6000, 0xA000, 0xE000};
  // The third bit of each map number sits apart from the other two: SR03 bit 5 for map A, bit 4
  // for map B. SR03 = 0x21 gives A number 4, at 0x2000, and B number 1, at 0x4000.
  const uint32_t mapA = MapOffset[((mapSelect >> 2) & 3) | ((mapSelect >> 3) & 4)];
  const uint32_t mapB = MapOffset[(mapSelect & 3) | ((mapSelect >> 2) & 4)];
  const bool cursorOn = (chip.crtc(0x0A) & 0x20) == 0;
  const uint32_t cursorAddress = (uint32_t{chip.crtc(0x0E)} << 8) | chip.crtc(0x0F);
  const unsigned cursorFirst = chip.crtc(0x0A) & 0x1F, cursorLast = chip.crtc(0x0B) & 0x1F;

  for (uint32_t y = 0; y < s.height; y++) {
    uint32_t scan = ScanLine(chip, y);
    uint32_t row = scan / cellHeight;
    unsigned line = scan % cellHeight;
    for (uint32_t x = 0; x < s.width; x++) {
      // With panning, the last dots of a line come from one column past the displayed ones.
      uint32_t dot = x + panDots;
      uint32_t column = dot / cellWidth;
      unsigned bit = dot % cellWidth;
      uint32_t address = static_cast<uint32_t>(s.start) + row * rowStride + column;
      // The shift comes before the mask, so a scaled address that runs past the plane wraps to its
      // start.
      uint32_t offset = (address << shift) & (GraphicsChip::PlaneSize - 1);
      uint8_t code = characters[offset];
      uint8_t attribute = attributes[offset];
      uint32_t glyphAt = ((attribute & 0x08) ? mapA : mapB) + code * 32u + (line & 31u);
      uint8_t glyph = font[glyphAt & (GraphicsChip::PlaneSize - 1)];
      bool on = false;
      if (bit < 8) {
        on = ((glyph >> (7 - bit)) & 1) != 0;
      } else if (lineGraphics && code >= 0xC0 && code <= 0xDF) {
        on = (glyph & 1) != 0;
      }
      // The cursor is matched on the address before scaling, the unit CR0E/CR0F count in. A first
      // line beyond the last matches nothing, so no cursor shows.
      if (cursorOn && address == cursorAddress && line >= cursorFirst && line <= cursorLast) on = true;
      unsigned foreground = attribute & 0x0F;
      // With blinking on, attribute bit 7 is no longer part of the colour, which leaves eight
      // backgrounds. A still picture has no blink phase: the character is drawn as lit.
      unsigned background = blink ? (attribute >> 4) & 0x07 : attribute >> 4;
      image.pixels[static_cast<size_t>(y) * s.width + x] =
          DacColour(chip, AttributeToDac(chip, on ? foreground : background));
    }
  }
}

void RenderPlanar(const GraphicsChip& chip, const DisplayState& s, RgbImage& image) {
  const unsigned shift = AddressShift(chip);
  // Counted in address steps, not bytes; the shift below scales the whole sum, so `s.pitch`, which
  // already includes it, would be scaled twice here.
  const uint32_t rowStride = 2u * chip.crtc(0x13);
  const unsigned rowLines = (chip.crtc(0x09) & 0x1F) + 1u;
  const bool wide = s.kind == ScanKind::Planar256;
  for (uint32_t y = 0; y < s.height; y++) {
    uint32_t row = ScanLine(chip, y) / rowLines;
    for (uint32_t x = 0; x < s.width; x++) {
      uint32_t address = static_cast<uint32_t>(s.start) + row * rowStride + x / 8;
      uint32_t offset = (address << shift) & (GraphicsChip::PlaneSize - 1);
      uint32_t colour;
      if (wide) {
        // Four planes cover eight dots, so dot 5 comes from plane 2. The byte goes to the DAC
        // without passing the attribute palette.
        colour = DacColour(chip, chip.plane((x % 8) / 2)[offset]);
      } else {
        unsigned bit = 7 - x % 8;
        unsigned index = 0;
        // Plane p supplies bit p of the colour: set bits in planes 0 and 2 give colour 5.
        for (unsigned p = 0; p < 4; p++) index |= Bit(chip.plane(p)[offset], bit) << p;
        colour = DacColour(chip, AttributeToDac(chip, index));
      }
      image.pixels[static_cast<size_t>(y) * s.width + x] = colour;
    }
  }
}

void RenderPacked(const GraphicsChip& chip, const DisplayState& s, RgbImage& image) {
  const unsigned bytes = s.bpp / 8;
  const unsigned rowLines = (chip.crtc(0x09) & 0x1F) + 1u;
  std::vector<uint8_t> line(static_cast<size_t>(s.width) * bytes);
  for (uint32_t y = 0; y < s.height; y++) {
    // 64 bits wide, so that the row times the pitch is not cut to 32 bits before it is added to
    // the start.
    uint64_t row = ScanLine(chip, y) / rowLines;
    chip.scanoutCopy(s.start + row * s.pitch, line.data(), line.size());
    uint32_t* out = &image.pixels[static_cast<size_t>(y) * s.width];
    for (uint32_t x = 0; x < s.width; x++) {
      const uint8_t* p = &line[static_cast<size_t>(x) * bytes];
      switch (bytes) {
        case 1:
          out[x] = DacColour(chip, p[0]);
          break;
        case 2: {
          // The low byte comes first. Each field's top bits fill its low end, so 0xF800 gives
          // 0xFF0000, full red.
          unsigned v = p[0] | (p[1] << 8);
          unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
          out[x] = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
          break;
        }
        default:
          // Memory order is blue, green, red; the fourth byte is ignored.
          out[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
          break;
      }
    }
  }
}

}  // namespace

// The first check that fails supplies the reason, so the order decides what is reported when
// several things are wrong.
DisplayState DecodeDisplay(const GraphicsChip& chip) {
  uint8_t sr00 = chip.sequencer(0x00), sr01 = chip.sequencer(0x01);
  if ((sr00 & 0x03) != 0x03) return NoSignal("sequencer held in reset (SR00 = " + Hex(sr00) + ")");
  if (sr01 & 0x20) return NoSignal("screen off (SR01 bit 5 set)");
  if ((chip.crtc(0x17) & 0x80) == 0) return NoSignal("sync generator stopped (CR17 bit 7 clear)");

  uint8_t crac = chip.crtc(0xAC), crae = chip.crtc(0xAE), cr07 = chip.crtc(0x07);
  // For 640x480, CR00 = 0x5F and CR01 = 0x4F give 100 and 80 characters, or 800 and 640 dots. CR06
  // = 0x0B, CR07 = 0x3E and CR12 = 0xDF, with CRAC and CRAE zero, give 525 and 480 lines.
  uint32_t horizontalTotal = chip.crtc(0x00) + (Bit(crac, 0) << 8) + 5;
  uint32_t horizontalEnd = chip.crtc(0x01) + (Bit(crac, 2) << 8) + 1;
  uint32_t horizontalSync = chip.crtc(0x04) + (Bit(crac, 6) << 8);
  uint32_t verticalTotal = (chip.crtc(0x06) | (Bit(cr07, 0) << 8) | (Bit(cr07, 5) << 9) |
                            (Bit(crae, 0) << 10)) + 2;
  uint32_t verticalEnd = (chip.crtc(0x12) | (Bit(cr07, 1) << 8) | (Bit(cr07, 6) << 9) |
                          (Bit(crae, 1) << 10)) + 1;
  uint32_t verticalSync = chip.crtc(0x10) | (Bit(cr07, 2) << 8) | (Bit(cr07, 7) << 9) |
                          (Bit(crae, 3) << 10);
  if (horizontalEnd >= horizontalTotal) {
    return NoSignal("horizontal display end (" + std::to_string(horizontalEnd) +
                    " characters) not inside the total (" + std::to_string(horizontalTotal) + ")");
  }
  if (verticalEnd >= verticalTotal) {
    return NoSignal("vertical display end (" + std::to_string(verticalEnd) +
                    " lines) not inside the total (" + std::to_string(verticalTotal) + ")");
  }
  if (horizontalSync >= horizontalTotal) return NoSignal("no horizontal sync: retrace start beyond the total");
  if (verticalSync >= verticalTotal) return NoSignal("no vertical sync: retrace start beyond the total");

  DisplayState s;
  bool packed = (chip.crtc(0xA0) & 0x70) != 0;
  if (packed) {
    unsigned code = chip.crtc(0x8C) >> 4;
    static constexpr uint32_t Depth[4] = {0, 8, 16, 32};
    static constexpr uint8_t Fetch[4] = {0, 0x01, 0x04, 0x08};
    // Must come before the table lookups: the code can be up to 15 and the tables have four
    // entries.
    if (code < 1 || code > 3) {
      return NoSignal("no such colour depth: code " + std::to_string(code) + " in CR8C bits 4-7");
    }
    if ((chip.crtc(0xA3) & 0x0F) != Fetch[code]) {
      return NoSignal("pixel fetch CRA3 = " + Hex(chip.crtc(0xA3)) + " does not fit " +
                      std::to_string(Depth[code]) + " bpp");
    }
    s.kind = ScanKind::Packed;
    s.bpp = Depth[code];
    // CR13 = 0x00 with CRB0 = 0x02 gives 512 x 8 = 4096 bytes, a 1024-pixel line at 32 bpp.
    s.pitch = (chip.crtc(0x13) | ((chip.crtc(0xB0) & 0x3Fu) << 8)) * 8u;
    s.start = ((uint64_t{chip.crtc(0xAF)} << 16) | (uint64_t{chip.crtc(0x0C)} << 8) | chip.crtc(0x0D)) * 4;
  } else {
    uint32_t address = (uint32_t{chip.crtc(0x0C)} << 8) | chip.crtc(0x0D);
    // Left unscaled, because the VGA renderers add row and column first and then apply the address
    // shift.
    s.start = address;
    if (CharacterIsText(chip)) {
      s.kind = ScanKind::Text;
      s.bpp = 1;
      // Two addresses per CR13 step, each with a character and an attribute byte: CR13 = 0x28
      // gives 160 bytes for 80 columns.
      s.pitch = 4u * chip.crtc(0x13);
    } else {
      s.kind = (chip.attribute(0x10) & 0x40) ? ScanKind::Planar256 : ScanKind::Planar16;
      s.bpp = s.kind == ScanKind::Planar256 ? 8 : 4;
      s.pitch = (2u * chip.crtc(0x13)) << AddressShift(chip);
    }
  }

  unsigned cellWidth = (s.kind == ScanKind::Text && (sr01 & 1) == 0) ? 9 : 8;
  double dotClock = 0;
  switch ((chip.miscOutput() >> 2) & 3) {
    case 0: dotClock = 25.175e6; break;
    case 1: dotClock = 28.322e6; break;
    default:
      dotClock = SynthesizerFrequency(chip.revision(), chip.crtc(0xC0), chip.crtc(0xC1), chip.crtc(0xBB));
      break;
  }
  if (dotClock <= 0) return NoSignal("no pixel clock from the synthesizer (CRC0/CRC1/CRBB)");
  if (sr01 & 0x08) dotClock /= 2;

  s.width = horizontalEnd * cellWidth;
  s.height = verticalEnd;
  // Converted from characters to dots before the rates are taken, since the clock counts dots:
  // 25.175 MHz / 800 is 31.47 kHz, and over 525 lines that is 59.94 Hz.
  s.horizontalTotal = horizontalTotal * cellWidth;
  s.verticalTotal = verticalTotal;
  s.pixelClockHz = dotClock;
  s.lineRateHz = dotClock / s.horizontalTotal;
  s.refreshHz = s.lineRateHz / verticalTotal;
  char rates[160];
  if (s.lineRateHz < MinLineRate || s.lineRateHz > MaxLineRate) {
    std::snprintf(rates, sizeof rates, "out of range: line rate %.2f kHz (the monitor takes 15-135 kHz)",
                  s.lineRateHz / 1e3);
    return NoSignal(rates);
  }
  if (s.refreshHz < MinFrameRate || s.refreshHz > MaxFrameRate) {
    std::snprintf(rates, sizeof rates, "out of range: refresh %.2f Hz (the monitor takes 40-150 Hz)",
                  s.refreshHz);
    return NoSignal(rates);
  }
  s.signal = true;
  return s;
}

RgbImage ScanOut(const GraphicsChip& chip, const DisplayState& state) {
  if (!state.signal) return Blank(NoSignalWidth, NoSignalHeight, 0);
  // AR11 goes straight to the DAC here, and video memory is not read.
  if (!chip.paletteToDisplay()) {
    return Blank(state.width, state.height, DacColour(chip, chip.attribute(0x11)));
  }
  // Sized before rendering, because the renderers store pixels by index and do not grow the image.
  RgbImage image = Blank(state.width, state.height, 0);
  switch (state.kind) {
    case ScanKind::Text: RenderText(chip, state, image); break;
    case ScanKind::Planar16:
    case ScanKind::Planar256: RenderPlanar(chip, state, image); break;
    case ScanKind::Packed: RenderPacked(chip, state, image); break;
    case ScanKind::NoSignal: break;
  }
  return image;
}

}  // namespace board
