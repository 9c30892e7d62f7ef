#pragma once
// The platform's three setup variables that the boot screen reads, as the board stores them.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiBase.h"

namespace board {

inline constexpr EFI_GUID SetupVariableGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
inline constexpr EFI_GUID QuorvinSetupVariableGuid = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

struct SetupVariableDefault {
  const char* name;  // as in the var.NAME settings
  const char16_t* wideName;
  const EFI_GUID* guid;
  size_t size;
  std::vector<std::pair<size_t, uint8_t>> bytes;  // offset, value; every other byte is 0
};

// A setup that shows the logo, the initialising line and both markers in white on black.
const std::vector<SetupVariableDefault>& SetupVariableDefaults();

}  // namespace board
