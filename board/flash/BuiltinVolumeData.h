#pragma once
// The built-in volumes' bytes, made once when the board is built by tools/volumegen from the
// built-in picture (the generated BuiltinVolumeData.cpp in the build tree), so that no process
// compresses the picture again.
#include <cstddef>
#include <cstdint>

namespace board::builtin_volume_data {

// The strip files one after another; strip k is [LogoStripOffsets[k], LogoStripOffsets[k + 1]).
extern const uint8_t LogoStripBytes[];
extern const size_t LogoStripOffsets[];
extern const size_t LogoStripCount;
extern const uint8_t MainVolumeBytes[];
extern const size_t MainVolumeSize;

}  // namespace board::builtin_volume_data
