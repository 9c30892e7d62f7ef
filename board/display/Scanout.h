#pragma once
// What a monitor on the chip's output shows: the timing, depth and layout the programmed
// registers describe, and the picture fetched from video memory through them.
//
// Decoding, in the order a monitor would give up:
//  - SR00 bits 0-1 must both be set (sequencer out of reset); SR01 bit 5 turns the screen off;
//    CR17 bit 7 clear stops the sync generator. Each of these is "no signal".
//  - horizontal, in character clocks: total CR00 (+ CRAC bit 0 as bit 8) + 5, display end CR01
//    (+ CRAC bit 2) + 1, retrace start CR04 (+ CRAC bit 6); vertical, in lines: total CR06 with
//    CR07 bits 0/5 and CRAE bit 0 as bits 8/9/10, + 2; display end CR12 with CR07 bits 1/6 and
//    CRAE bit 1, + 1; retrace start CR10 with CR07 bits 2/7 and CRAE bit 3. A display end at or
//    beyond its total, or a retrace start beyond the total (no sync pulse), is no signal.
//  - characters are 8 dots wide, 9 in text mode when SR01 bit 0 is clear; SR01 bit 3 halves the
//    dot clock. The dot clock comes from the miscellaneous output bits 2-3: 0 25.175 MHz,
//    1 28.322 MHz, 2 and 3 the chip's synthesizer (PixelClock.h). A synthesizer that gives no
//    clock is no signal; so is a line or frame rate outside what the monitor takes (horizontal
//    15-135 kHz, vertical 40-150 Hz).
//  - depth: CRA0 bits 4-6 zero is VGA output, text or planar graphics by GR06 bit 0, planar as
//    16 colours or, with AR10 bit 6, 256 colours (each pixel two dots wide). Otherwise CR8C
//    bits 4-7 give the packed format: 1 8 bpp through the DAC, 2 16 bpp RGB565, 3 32 bpp BGRX;
//    any other code is no signal, and so is a pixel fetch in CRA3 bits 0-3 (0x01 one byte,
//    0x04 two, 0x08 four) that does not fit that format.
//  - packed modes: line pitch (CR13 | CRB0 bits 0-5 << 8) x 8 bytes, start (CRAF << 16 | CR0C
//    << 8 | CR0D) x 4 bytes into the chip's DRAM. VGA modes fetch from the planes with the
//    memory address counter: start CR0C/CR0D, CR13 x 2 addresses per row, addresses in byte,
//    word (CR17 bit 6 clear) or doubleword (CR14 bit 6) units; text reads the character from
//    plane 0, the attribute from plane 1 and the glyph row from plane 2 at 32 bytes per glyph in
//    the character map SR03 and attribute bit 3 select, CR09 bits 0-4 + 1 rows per character.
//  - every mode repeats each memory row CR09 bits 0-4 + 1 times in graphics and doubles lines
//    with CR09 bit 7. Colours pass the attribute palette (VGA modes) and the DAC (6-bit levels
//    widened to 8) under the pixel mask; with the attribute controller's palette handed to the
//    CPU (index bit 5 clear) the whole picture is the overscan colour AR11.
//
// A picture with no signal is a 640x480 black frame.
#include <cstdint>
#include <string>

#include "board/chip/GraphicsChip.h"
#include "board/image/PngImage.h"

namespace board {

enum class ScanKind { NoSignal, Text, Planar16, Planar256, Packed };

struct DisplayState {
  bool signal = false;
  std::string reason;  // why there is no signal; empty with a signal
  ScanKind kind = ScanKind::NoSignal;
  uint32_t width = 0, height = 0;
  uint32_t bpp = 0;    // 1 for text (the 80-column mode's own marker), 4, 8, 16 or 32
  uint32_t pitch = 0;  // bytes from one line (text: character row) to the next in memory
  uint64_t start = 0;  // byte offset of the first pixel (packed) or plane offset (VGA)
  uint32_t horizontalTotal = 0, verticalTotal = 0;  // dots, lines
  double pixelClockHz = 0, refreshHz = 0, lineRateHz = 0;
};

inline constexpr uint32_t NoSignalWidth = 640;
inline constexpr uint32_t NoSignalHeight = 480;

DisplayState DecodeDisplay(const GraphicsChip& chip);
// The picture for `state` (which DecodeDisplay made from the same chip).
RgbImage ScanOut(const GraphicsChip& chip, const DisplayState& state);

}  // namespace board
