#pragma once
// The revision-0x40 class's cold start with parameter set A or set B, access for access as the
// chip's documentation lists it, for a chip that answers at once; its values written again here
// rather than taken from the module's tables.
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "dram/ChipWindowStub.h"

namespace dramtest {

constexpr uint32_t kStrapClock = 0x00800000;

// The two sets' words, written again here from the chip's documentation rather than taken from
// the module's tables.
inline const uint32_t kSetA[17] = {0x64604D38, 0x29690599, 0x00000300, 0x00000000, 0x00000000, 0x02181E70,
                            0x00000040, 0x00000024, 0x02001300, 0x0E0000A0, 0x000E001B, 0x35B8C105,
                            0x08090408, 0x9B000800, 0x0E400A00, 0x9971452F, 0x000071C1};
inline const uint32_t kSetB[17] = {0x63604E37, 0xE97AFA99, 0x00019000, 0x08000000, 0x00000400, 0x00000410,
                            0x00000101, 0x00000024, 0x03002900, 0x0E0000A0, 0x000E001C, 0x35B8C106,
                            0x08080607, 0x9B000900, 0x0E400A00, 0x99714545, 0x000071C1};

struct SizeCase {
  uint32_t megabytes;
  uint32_t code;
};

// What the set-B sweeps meet on a chip whose engine passes the data-delay settings
// dataFirst-dataLast (with the clock delay at 0x1C, where the first sweep runs) and the clock-delay
// settings clockFirst-clockLast, and what they must choose (worked out by the test).
struct SetBSweeps {
  uint32_t dataFirst, dataLast;
  std::vector<uint32_t> margins;  // MC 0x3D0 at each passing data-delay setting, in order
  uint32_t dataChosen;
  uint32_t clockFirst, clockLast;
  uint32_t clockChosen;
};

// StartDramInterface on an interface that starts at once.
inline void AppendInterfaceStart(std::vector<ChipAccess>& e) {
  for (ChipAccess a : {W(Mc(0x60), 5), R(Mc(0x60), 4), R(Mc(0x300), 0), W(Mc(0x60), 6)}) e.push_back(a);
}

// One try of a swept setting: off, the setting, the interface started, on, then TestDram (length,
// pattern, the 0xC1 check run and, only after it passed, the 0x85 one).
inline void AppendSetBTry(std::vector<ChipAccess>& e, uint32_t reg, uint32_t word, bool passes) {
  for (ChipAccess a : {W(Mc(0x0C), 0), W(Mc(0x60), 0), W(Mc(reg), word)}) e.push_back(a);
  AppendInterfaceStart(e);
  for (ChipAccess a : {W(Mc(0x0C), 0x5C01), W(Mc(0x74), 0xFFFF), W(Mc(0x7C), 0xFF00FF00), W(Mc(0x70), 0),
                       W(Mc(0x70), 0xC1)})
    e.push_back(a);
  if (!passes) {
    e.push_back(R(Mc(0x70), 0xC1 | 0x3000));  // finished and failed: left as it is
    return;
  }
  for (ChipAccess a : {R(Mc(0x70), 0xC1 | 0x1000), W(Mc(0x70), 0), W(Mc(0x70), 0), W(Mc(0x70), 0x85),
                       R(Mc(0x70), 0x85 | 0x1000), W(Mc(0x70), 0)})
    e.push_back(a);
}

// Both sweeps: each ascending until the first failure after a pass.
inline void AppendSetBSweeps(std::vector<ChipAccess>& e, const SetBSweeps& sweeps) {
  size_t passed = 0;
  for (uint32_t s = 0x40; s <= 0x7F; s++) {
    bool passes = s >= sweeps.dataFirst && s <= sweeps.dataLast;
    AppendSetBTry(e, 0x2CC, s << 8 | s, passes);
    if (passes) e.push_back(R(Mc(0x3D0), sweeps.margins.at(passed++)));
    if (!passes && passed > 0) break;
  }
  e.push_back(W(Mc(0x2CC), sweeps.dataChosen << 8 | sweeps.dataChosen));
  passed = 0;
  for (uint32_t s = 0x00; s <= 0x3F; s++) {
    bool passes = s >= sweeps.clockFirst && s <= sweeps.clockLast;
    AppendSetBTry(e, 0x2C0, s << 8 | 6, passes);
    passed += passes;
    if (!passes && passed > 0) break;
  }
  for (ChipAccess a : {W(Mc(0x0C), 0), W(Mc(0x60), 0), W(Mc(0x2C0), sweeps.clockChosen << 8 | 6)}) e.push_back(a);
  AppendInterfaceStart(e);
}

// The whole cold start on a chip that answers at once, as the chip's sequence lists it: set A
// when `sweeps` is null, else set B with those sweeps. `clockStop` is what SC 0x0C holds before
// the sequence changes it.
inline std::vector<ChipAccess> ExpectedColdStart(uint32_t strap, SizeCase size, uint32_t clockStop,
                                                 const SetBSweeps* sweeps) {
  const uint32_t* set = sweeps ? kSetB : kSetA;
  const uint32_t frame = sweeps ? 0x313 : 0x303;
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
  // The frame of the set.
  e.push_back(W(Mc(0x04), frame));
  const uint32_t words04[] = {0x10, 0x14, 0x18, 0x20, 0x24};
  for (int i = 0; i < 5; i++) e.push_back(W(Mc(words04[i]), set[i]));
  e.push_back(W(Mc(0x2C), set[5] | 0x100));
  e.push_back(W(Mc(0x30), set[6]));
  e.push_back(W(Mc(0x200), sweeps ? 0x42492AAE : 0x02492AAE));
  e.push_back(W(Mc(0x204), sweeps ? 0x09002000 : 0x00001001));
  e.push_back(W(Mc(0x20C), 0x55E00B0B));
  e.push_back(W(Mc(0x210), 0x20000000));
  e.push_back(W(Mc(0x214), set[7]));
  for (int i = 0; i < 7; i++) e.push_back(W(Mc(0x2E0 + 4 * i), set[8 + i]));
  e.push_back(W(Mc(0x290), 0x00100008));
  if (sweeps) {
    e.push_back(W(Mc(0x2C4), 0x3C183C3C));
    e.push_back(W(Mc(0x2C8), 0x00631E0E));
    e.push_back(W(Mc(0x34), 0x0001A991));
    e.push_back(W(Mc(0x2C0), 0x00001C06));
    AppendSetBSweeps(e, *sweeps);
  } else {
    e.push_back(W(Mc(0x2C0), 6));
    e.push_back(W(Mc(0x34), 0x00020091));
    AppendInterfaceStart(e);
  }
  e.push_back(W(Mc(0x120), set[16]));
  e.push_back(W(Mc(0x0C), 0x42AA5C81));
  e.push_back(W(Mc(0x34), 0x0001AF93));
  // Size detection: a memory wraps every `megabytes`.
  e.push_back(R(Mc(0x04), frame));
  e.push_back(R(Mc(0x14), set[1]));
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
  const uint32_t sized = (frame & ~3u) | size.code;
  e.push_back(W(Mc(0x04), sized));
  e.push_back(W(Mc(0x14), (set[1] & 0xFFFFFF00) | ((set[15] >> (8 * size.code)) & 0xFF)));
  // Finish.
  e.push_back(R(Mc(0x04), sized));
  e.push_back(W(Mc(0x04), sized | 0x1000));
  e.push_back(R(Mc(0x04), sized | 0x1000 | 0x80000));
  e.push_back(W(Mc(0x04), sized | 0x400));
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

inline std::vector<ChipAccess> ExpectedSetA(uint32_t strap, SizeCase size, uint32_t clockStop = 0x06000001) {
  return ExpectedColdStart(strap, size, clockStop, nullptr);
}

}  // namespace dramtest
