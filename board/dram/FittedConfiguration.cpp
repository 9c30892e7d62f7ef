/*
 * Compares register values with what the fitted memory needs, gathers the misfits in a verdict and
 * applies that verdict to a data path. The judging functions add to the verdict whether or not
 * `found` is given; a null `found` merely skips the text.
 */
#include "board/dram/FittedConfiguration.h"

#include <algorithm>
#include <cstdio>

namespace board {

std::string McRegisterName(uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, offset > 0xFF ? "MC 0x%03X" : "MC 0x%02X", offset);
  return text;
}

void Found(Misfit misfit, const std::string& text, MisfitVerdict& verdict, std::vector<std::string>* found) {
  verdict.add(misfit);
  if (found) found->push_back(text);
}

void JudgeWord(const WordRule& rule, uint32_t held, MisfitVerdict& verdict, std::vector<std::string>* found) {
  // `expected` must have no bits outside `mask`, or the rule could not be met.
  if ((held & rule.mask) == rule.expected) return;
  verdict.add(rule.misfit);
  if (!found) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s %s: bits 0x%08X hold 0x%08X, the fitted memory needs 0x%08X",
                McRegisterName(rule.offset).c_str(), rule.what, rule.mask, held & rule.mask, rule.expected);
  found->push_back(text);
}

void JudgeRefresh(uint32_t refreshWord, uint32_t timingWord, unsigned need, MisfitVerdict& verdict,
                  std::vector<std::string>* found) {
  constexpr uint32_t LongestInterval = 0x5C;
  if ((refreshWord & 1) == 0) Found(Misfit::Decays, "MC 0x0C bit 0: refresh is off", verdict, found);
  if ((refreshWord >> 8 & 0xFF) > LongestInterval) {
    Found(Misfit::Decays, "MC 0x0C bits 8-15: the refresh interval is longer than the memory keeps its data", verdict,
          found);
  }
  unsigned held = timingWord & 0xFF;
  // Zero means 256 on both sides: a held 0 satisfies any need, while a need of 0 accepts nothing
  // but a held 0.
  if ((held ? held : 256u) < (need ? need : 256u)) {
    char text[120];
    std::snprintf(text, sizeof text, "MC 0x14 bits 0-7: refresh cycle 0x%02X, the fitted size needs 0x%02X or more",
                  held, need);
    Found(Misfit::Decays, text, verdict, found);
  }
}

void ApplyMisfits(const MisfitVerdict& verdict, const std::vector<uint32_t>& laneBits, DataPathState& state) {
  if (!state.holdsData) return;
  // Set before the hard case returns, so a path can fail and decay at once.
  if (verdict.decays) state.decays = true;
  if (verdict.hard) {
    state.passChance.fill(0.0f);
    return;
  }
  if (!verdict.soft) return;
  for (uint32_t bits : laneBits) {
    // The lane gets one common chance, so it starts from its weakest bit: 0.5 among bits at 1.0
    // gives 0.5 * 0.75 = 0.375.
    float worst = 1.0f;
    for (unsigned b = 0; b < 32; b++) {
      if (bits & (1u << b)) worst = std::min(worst, state.passChance[b]);
    }
    state.setGroup(bits, worst * (1.0f - MisfitSoftFailChance));
  }
}

}  // namespace board
