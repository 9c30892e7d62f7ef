#pragma once
// What the calibration plots share: the label font, the page margin and the colours of outcomes,
// so that every class's plot reads the same way.
#include <cstdint>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/ConsoleFont.h"
#include "tools/qelboard/PictureSheet.h"

namespace qelboard::plot {

constexpr Font Labels{ConsoleFont, CONSOLE_FONT_GLYPH_LINES};
constexpr int LineHeight = CONSOLE_FONT_GLYPH_LINES;
constexpr int Margin = 16;

constexpr uint32_t Ink = 0x000000;
constexpr uint32_t AxisInk = 0x1F3F9F;
constexpr uint32_t Untried = 0xE4E4E4;
constexpr uint32_t Failed = 0xC0392B;
constexpr uint32_t SomeFailed = 0xF1C40F;
constexpr uint32_t Passed = 0x2E9E4F;
constexpr uint32_t Strong = 0x14502A;  // a large margin, an exact status, a high score

}  // namespace qelboard::plot
