#pragma once
// The revision-0x20 class's register sequences as the chip's documentation lists them, written
// here again rather than taken from the module's table: the head (up to the phase search) and the
// middle (from the phase search to the calibration), for the stub tests and the boots on the
// modelled controller alike.
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramClass20.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "dram/ChipWindowStub.h"

namespace dramtest {

// A wait on the ACPI timer in whole microseconds, from its first timer reading to its last.
constexpr uint32_t kWait = 0xFFFFFFFF;
inline ChipAccess Wait(uint32_t microseconds) { return {ChipAccess::PortRead, kWait, microseconds}; }

// Chip accesses with ports (ChipAccesses(..., true)) with each run of ACPI timer reads folded into
// one wait and the other port accesses left out.
inline std::vector<ChipAccess> FoldTimerWaits(const std::vector<ChipAccess>& accesses) {
  std::vector<ChipAccess> list;
  bool inWait = false;
  uint32_t first = 0;
  for (const ChipAccess& a : accesses) {
    if (a.kind == ChipAccess::PortRead && a.address == ACPI_TIMER_PORT) {
      if (!inWait) list.push_back(Wait(0)), first = a.value;
      inWait = true;
      uint64_t ticks = (a.value - first) & ACPI_TIMER_COUNT_MASK;
      list.back().value = static_cast<uint32_t>((ticks * 1000000 + ACPI_TIMER_FREQUENCY / 2) / ACPI_TIMER_FREQUENCY);
      continue;
    }
    inWait = false;
    if (a.kind == ChipAccess::Read || a.kind == ChipAccess::Write) list.push_back(a);
  }
  return list;
}

inline void Append(std::vector<ChipAccess>& list, const std::vector<ChipAccess>& more) {
  list.insert(list.end(), more.begin(), more.end());
}

// The words of each memory type and timing selector s, written again here from the chip's
// documentation rather than computed by the module's formulas.
struct TypeWords {
  uint32_t TimingWordA, TimingWordB, ModeWord, ExtendedModeWord;
  uint8_t SizeBytes[4];
};
inline TypeWords ExpectedWords(bool ddr2, uint32_t s) {
  static const uint32_t ddr2TimingB[4] = {0xCC11B03F, 0xCC22B03F, 0xCC33B03F, 0xCC44B03F};
  static const uint32_t ddr2Mode[4] = {0x0C43, 0x0C53, 0x0C63, 0x0C73};
  static const uint32_t ddr3TimingB[4] = {0xCC32963F, 0xCC33963F, 0xCC44963F, 0xCC45963F};
  static const uint32_t ddr3Mode[4] = {0x04001610, 0x04001620, 0x04081630, 0x04081640};
  if (ddr2) return {0x33302714, ddr2TimingB[s & 3], ddr2Mode[s & 3], 0x40, {0x16, 0x1B, 0x2B, 0x3F}};
  return {0x33302825, ddr3TimingB[s & 3], ddr3Mode[s & 3], 0x00, {0x17, 0x22, 0x3F, 0x00}};
}

// Up to the phase search. MC 0x04 reads back the configuration word with bit 10, or without it on a
// controller that does not keep it.
inline std::vector<ChipAccess> Class20SequenceHead(bool ddr2, const TypeWords& words,
                                                   bool keepsBit10) {
  const uint32_t config = ddr2 ? 0x510 : 0x531;  // bit 10 already in the configuration word
  const uint32_t configBack = keepsBit10 ? config : config & ~0x400u;
  std::vector<ChipAccess> head = {W(Mc(0x00), MemoryControllerKey), W(Mc(0x64), 0), W(Mc(0x34), 0),
                                  W(Mc(0x18), 0x100), W(Mc(0x24), 0)};
  if (!ddr2) head.push_back(Wait(10));
  Append(head, {W(Mc(0x64), 0x34C58), W(Mc(0x68), 0x1800), Wait(10), W(Mc(0x64), 0xF4C58), Wait(10),
                W(Mc(0x04), config), W(Mc(0x08), 0x90040F), W(Mc(0x10), words.TimingWordA),
                W(Mc(0x14), words.TimingWordB), W(Mc(0x20), 0xE2), W(Mc(0x80), 0),
                W(Mc(0x84), 0xFFFFFF), W(Mc(0x88), 0x89)});
  if (ddr2) {
    Append(head, {W(Mc(0x18), 0x4000A130), W(Mc(0x18), 0x130), W(Mc(0x38), 0), W(Mc(0x40), 0xFF808000),
                  W(Mc(0x44), 0x88848466), W(Mc(0x48), 0x44440008), W(Mc(0x4C), 0)});
  } else {
    Append(head, {W(Mc(0x18), 0x4000A170), W(Mc(0x18), 0x170), W(Mc(0x38), 0), W(Mc(0x40), 0xFF444444),
                  W(Mc(0x44), 0x22222222), W(Mc(0x48), 0x22222222), W(Mc(0x4C), 2)});
  }
  Append(head, {W(Mc(0x50), 0x80000000), W(Mc(0x50), 0), W(Mc(0x54), 0), W(Mc(0x60), 0xFA),
                R(Mc(0x04), configBack), W(Mc(0x04), configBack | 0x400), R(Mc(0x04), configBack),
                W(Mc(0x6C), keepsBit10 ? 0x2312u : 0x23u), W(Mc(0x70), 0), W(Mc(0x74), 0),
                W(Mc(0x78), 0), W(Mc(0x7C), 0)});
  return head;
}

// From the phase search to the calibration, with the delay word the phase search left in MC 0x68.
inline std::vector<ChipAccess> Class20SequenceMiddle(bool ddr2, const TypeWords& words,
                                                     uint32_t delayWord) {
  std::vector<ChipAccess> middle;
  if (!ddr2) middle = {R(Mc(0x18), 0x130), W(Mc(0x18), 0x170)};
  Append(middle, {R(Mc(0x68), delayWord), W(Mc(0x120), delayWord & 0xFFFF), W(Mc(0x34), 1),
                  W(Mc(0x0C), ddr2 ? 0u : 0x40u), Wait(50), W(Mc(0x2C), words.ModeWord | 0x100),
                  W(Mc(0x30), words.ExtendedModeWord), W(Mc(0x28), 5), W(Mc(0x28), 7),
                  W(Mc(0x28), 3), W(Mc(0x28), 1)});
  if (ddr2) {
    Append(middle, {W(Mc(0x0C), 0x5C08), W(Mc(0x2C), words.ModeWord), W(Mc(0x28), 1),
                    W(Mc(0x30), 0x40 | 0x380), W(Mc(0x28), 3), W(Mc(0x30), 0x40), W(Mc(0x28), 3),
                    W(Mc(0x0C), 0x2001), W(Mc(0x34), 0x503)});
  } else {
    Append(middle, {W(Mc(0x2C), words.ModeWord), W(Mc(0x0C), 0x5C08), W(Mc(0x28), 1),
                    W(Mc(0x0C), 0x2001), W(Mc(0x34), 0x303)});
  }
  return middle;
}

}  // namespace dramtest
