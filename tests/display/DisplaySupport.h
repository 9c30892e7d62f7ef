#pragma once
// Register programming for scanout tests, written from the VGA register layout itself: timing in
// character clocks and lines, the overflow bits, the packed-pixel registers and the palettes.
#include <cstdint>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "board/display/Scanout.h"
#include "chip/ChipModelSupport.h"

namespace displaytest {

struct Timing {
  uint32_t horizontalTotal, horizontalDisplay, horizontalSync;  // character clocks
  uint32_t verticalTotal, verticalDisplay, verticalSync;        // lines
};

// 640x480 at 25.175 MHz: 800 x 525.
inline constexpr Timing Vga640 = {100, 80, 82, 525, 480, 490};
// 720x400 text at 28.322 MHz with 9-dot characters: 900 x 449.
inline constexpr Timing Text720 = {100, 80, 85, 449, 400, 412};

inline unsigned BitOf(uint32_t value, unsigned bit) { return (value >> bit) & 1u; }

inline void ProgramTiming(chipmodel::ChipPorts& p, const Timing& t) {
  uint32_t ht = t.horizontalTotal - 5, hde = t.horizontalDisplay - 1, hss = t.horizontalSync;
  uint32_t vt = t.verticalTotal - 2, vde = t.verticalDisplay - 1, vss = t.verticalSync;
  p.cr(0x11, 0x00);
  p.cr(0x00, static_cast<uint8_t>(ht));
  p.cr(0x01, static_cast<uint8_t>(hde));
  p.cr(0x04, static_cast<uint8_t>(hss));
  p.cr(0xAC, static_cast<uint8_t>(BitOf(ht, 8) | BitOf(hde, 8) << 2 | BitOf(hss, 8) << 6));
  p.cr(0x06, static_cast<uint8_t>(vt));
  p.cr(0x10, static_cast<uint8_t>(vss));
  p.cr(0x12, static_cast<uint8_t>(vde));
  p.cr(0x07, static_cast<uint8_t>(BitOf(vt, 8) | BitOf(vde, 8) << 1 | BitOf(vss, 8) << 2 |
                                  BitOf(vt, 9) << 5 | BitOf(vde, 9) << 6 | BitOf(vss, 9) << 7));
  p.cr(0xAE, static_cast<uint8_t>(BitOf(vt, 10) | BitOf(vde, 10) << 1 | BitOf(vss, 10) << 3));
  p.cr(0x09, 0x00);
  p.cr(0x17, 0xA3);
}

// Sequencer running with the given clocking mode, palette handed to the display.
inline void Run(chipmodel::ChipPorts& p, uint8_t sr01) {
  p.sr(0x00, 0x03);
  p.sr(0x01, sr01);
  p.in(0x3DA);
  p.out(0x3C0, 0x20);
}

// A packed-pixel mode on the fixed 25.175 MHz clock: depth code, fetch and pitch in bytes.
inline void ProgramPacked(chipmodel::ChipPorts& p, unsigned bpp, uint32_t pitch) {
  p.enable(ExtendedCrtcUnlock);
  p.out(0x3C2, 0xE3);
  ProgramTiming(p, Vga640);
  uint8_t code = bpp == 8 ? 1 : bpp == 16 ? 2 : 3;
  uint8_t fetch = bpp == 8 ? 0x01 : bpp == 16 ? 0x04 : 0x08;
  p.cr(0xA0, 0x70);
  p.cr(0x8C, static_cast<uint8_t>(code << 4));
  p.cr(0xA3, fetch);
  uint32_t offset = pitch / 8;
  p.cr(0x13, static_cast<uint8_t>(offset));
  p.cr(0xB0, static_cast<uint8_t>((offset >> 8) & 0x3F));
  Run(p, 0x01);
}

inline uint32_t Widen6(uint8_t level) { return static_cast<uint32_t>((level << 2) | (level >> 4)); }

}  // namespace displaytest
