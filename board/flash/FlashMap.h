#pragma once
// Where the board's flash keeps its volumes. The logo volume's FileSystemGuid lands at the start
// of the logo data window; the main volume sits inside the main firmware window and ends before
// the logo volume begins.
#include <cstdint>

namespace board {

inline constexpr uint64_t FlashEnd = uint64_t{1} << 32;
inline constexpr uint32_t MainVolumeBase = 0xFF130000u;
inline constexpr uint32_t LogoVolumeBase = 0xFFA90000u;
inline constexpr uint64_t MainVolumeLimit = LogoVolumeBase - MainVolumeBase;
inline constexpr uint64_t LogoVolumeLimit = FlashEnd - LogoVolumeBase;

}  // namespace board
