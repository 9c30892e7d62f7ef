#pragma once
// The board's own boot picture, drawn here in code: a gradient, a few geometric shapes and the
// project's name in block letters. No outside art and no system fonts.
#include "board/image/PngImage.h"

namespace board {

inline constexpr uint32_t LogoWidth = 1024;
inline constexpr uint32_t LogoHeight = 768;

// Drawn on first use, once per process.
const RgbImage& BuiltinLogoPicture();

}  // namespace board
