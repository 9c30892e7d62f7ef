#pragma once
// The revision-0x40 class's cold start with parameter set A, access for access as the chip's
// documentation lists it, for a chip that answers at once; its values written again here rather
// than taken from the module's tables.
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "dram/ChipWindowStub.h"

namespace dramtest {

constexpr uint32_t kStrapClock = 0x00800000;

// Set A's words, written again here from the chip's documentation rather than taken from the
// module's tables.
inline const uint32_t kSetA[17] = {0x64604D38, 0x29690599, 0x00000300, 0x00000000, 0x00000000, 0x02181E70,
                            0x00000040, 0x00000024, 0x02001300, 0x0E0000A0, 0x000E001B, 0x35B8C105,
                            0x08090408, 0x9B000800, 0x0E400A00, 0x9971452F, 0x000071C1};

struct SizeCase {
  uint32_t megabytes;
  uint32_t code;
};

// The whole cold start with set A on a chip that answers at once, as the chip's sequence lists it.
// `clockStop` is what SC 0x0C holds before the sequence changes it.
inline std::vector<ChipAccess> ExpectedSetA(uint32_t strap, SizeCase size, uint32_t clockStop = 0x06000001) {
  std::vector<ChipAccess> e = {W(Sc(0x00), SystemControlKey), R(Sc(0x00), 1),
                               W(Mc(0x00), MemoryControllerKey), R(Mc(0x00), 1),
                               R(Sc(0x08), 0), W(Sc(0x08), 0x73)};
  // Reset.
  e.push_back(W(Mc(0x00), MemoryControllerKey));
  e.push_back(W(Mc(0x34), 0x00020080));
  for (uint32_t r = 0x04; r <= 0x8C; r += 4) e.push_back(W(Mc(r), 0));
  e.push_back(W(Mc(0x34), 0x00020000));
  e.push_back(W(Sc(0x00), SystemControlKey));
  e.push_back(R(Sc(0x70), strap));
  e.push_back(W(Sc(0x20), strap & kStrapClock ? 0x930023E0 : 0x93002400));
  // Defaults.
  const std::pair<uint32_t, uint32_t> defaults[] = {
      {0x34, 0x00020080}, {0x08, 0x2003000F}, {0x38, 0x00000FFF}, {0x40, 0x88448844},
      {0x44, 0x24422288}, {0x48, 0x22222222}, {0x4C, 0x22222222}, {0x50, 0x80000000},
      {0x208, 0}, {0x218, 0}, {0x220, 0}, {0x228, 0}, {0x230, 0}, {0x2A8, 0}, {0x2B0, 0},
      {0x240, 0x86000000}, {0x244, 0x00008600}, {0x248, 0x80000000}, {0x24C, 0x80808080}};
  for (auto [r, v] : defaults) e.push_back(W(Mc(r), v));
  e.push_back(R(Sc(0x70), strap));
  // The direct frame.
  e.push_back(W(Mc(0x04), 0x303));
  const uint32_t words04[] = {0x10, 0x14, 0x18, 0x20, 0x24};
  for (int i = 0; i < 5; i++) e.push_back(W(Mc(words04[i]), kSetA[i]));
  e.push_back(W(Mc(0x2C), kSetA[5] | 0x100));
  e.push_back(W(Mc(0x30), kSetA[6]));
  e.push_back(W(Mc(0x200), 0x02492AAE));
  e.push_back(W(Mc(0x204), 0x00001001));
  e.push_back(W(Mc(0x20C), 0x55E00B0B));
  e.push_back(W(Mc(0x210), 0x20000000));
  e.push_back(W(Mc(0x214), kSetA[7]));
  for (int i = 0; i < 7; i++) e.push_back(W(Mc(0x2E0 + 4 * i), kSetA[8 + i]));
  e.push_back(W(Mc(0x290), 0x00100008));
  e.push_back(W(Mc(0x2C0), 6));
  e.push_back(W(Mc(0x34), 0x00020091));
  e.push_back(W(Mc(0x60), 5));
  e.push_back(R(Mc(0x60), 4));
  e.push_back(R(Mc(0x300), 0));
  e.push_back(W(Mc(0x60), 6));
  e.push_back(W(Mc(0x120), kSetA[16]));
  e.push_back(W(Mc(0x0C), 0x42AA5C81));
  e.push_back(W(Mc(0x34), 0x0001AF93));
  // Size detection: a memory wraps every `megabytes`.
  e.push_back(R(Mc(0x04), 0x303));
  e.push_back(R(Mc(0x14), kSetA[1]));
  const std::pair<uint32_t, uint32_t> probes[] = {
      {0xA0100000, 0x41424344}, {0x90100000, 0x35363738}, {0x88100000, 0x292A2B2C}, {0x80100000, 0x1D1E1F10}};
  for (auto [a, v] : probes) e.push_back(W(a, v));
  uint64_t bytes = uint64_t{size.megabytes} << 20;
  auto holds = [&](uint32_t address) {
    // The last probe written to the same place after wrapping wins.
    uint32_t wrapped = static_cast<uint32_t>((address - 0x80000000u) % bytes);
    uint32_t value = 0;
    for (auto [a, v] : probes)
      if ((a - 0x80000000u) % bytes == wrapped) value = v;
    return value;
  };
  for (int i = 0; i < 3; i++) {
    e.push_back(R(probes[i].first, holds(probes[i].first)));
    if (holds(probes[i].first) == probes[i].second) break;
  }
  e.push_back(W(Mc(0x04), 0x300 | size.code));
  e.push_back(W(Mc(0x14), (kSetA[1] & 0xFFFFFF00) | ((kSetA[15] >> (8 * size.code)) & 0xFF)));
  // Finish.
  uint32_t v = 0x300 | size.code;
  e.push_back(R(Mc(0x04), v));
  e.push_back(W(Mc(0x04), v | 0x1000));
  e.push_back(R(Mc(0x04), v | 0x1000 | 0x80000));
  e.push_back(W(Mc(0x04), v | 0x400));
  e.push_back(W(Mc(0x1C), 8));
  e.push_back(W(Mc(0x38), 0xFFFFFF00));
  // Handshake and clocks.
  e.push_back(R(Sc(0x40), 0));
  e.push_back(W(Sc(0x40), 0x41));
  e.push_back(R(Sc(0x0C), clockStop));
  e.push_back(W(Sc(0x0C), (clockStop & 0xF9FFFFFF) | 0x10000000));
  e.push_back(R(Sc(0x40), 0x41));
  e.push_back(W(Sc(0x40), 0xC0));
  return e;
}

}  // namespace dramtest
