#pragma once
// The controller's configuration words as the fitted memory needs them, and what a word that does
// not suit the memory does to the data path. Each class model holds its own table of the words its
// fitted memory is documented to run with (written here, never taken from the module), and judges
// the registers against it whenever the controller judges its data path again; nothing here runs
// on a DRAM access.
//
// What a misfit does, as a real part would show it:
//  - Hard: the memory and the controller disagree on when data comes (a latency, a burst, a
//    timing the part cannot meet): every read returns garbage, every data bit fails;
//  - Soft: the transfer works most of the time (a refresh that takes longer than the controller
//    waits for, termination or drive that does not suit the board): each transfer of a lane
//    fails with MisfitSoftFailChance, so the picture shows scattered damage and calibration runs
//    fail now and then;
//  - Decays: the memory holds what is written but is not refreshed as it needs: stored data
//    decays DramRetentionNs after it was last refreshed.
#include <cstdint>
#include <string>
#include <vector>

#include "board/dram/DramTraining.h"

namespace board {

enum class Misfit : uint8_t { Hard, Soft, Decays };

constexpr float MisfitSoftFailChance = 0.25f;

// MC `offset` AND `mask` must read `expected`.
struct WordRule {
  uint32_t offset;
  uint32_t mask;
  uint32_t expected;
  Misfit misfit;
  const char* what;
};

// What the misfits found add up to.
struct MisfitVerdict {
  bool hard = false;
  bool soft = false;
  bool decays = false;
  void add(Misfit m) {
    if (m == Misfit::Hard) hard = true;
    if (m == Misfit::Soft) soft = true;
    if (m == Misfit::Decays) decays = true;
  }
  bool any() const { return hard || soft || decays; }
};

// Judges one rule against the register as held.
void JudgeWord(const WordRule& rule, uint32_t held, MisfitVerdict& verdict, std::vector<std::string>* found);

// Judges each rule against `peek` (offset -> the register as held); `found`, when given, gets a
// line per misfit.
template <typename Peek, size_t N>
void JudgeWords(const WordRule (&rules)[N], Peek&& peek, MisfitVerdict& verdict,
                std::vector<std::string>* found) {
  for (const WordRule& r : rules) JudgeWord(r, peek(r.offset), verdict, found);
}
template <typename Peek>
void JudgeWords(const std::vector<WordRule>& rules, Peek&& peek, MisfitVerdict& verdict,
                std::vector<std::string>* found) {
  for (const WordRule& r : rules) JudgeWord(r, peek(r.offset), verdict, found);
}

// A misfit found outside a word table (a field out of its range): counted, and described.
void Found(Misfit misfit, const std::string& text, MisfitVerdict& verdict, std::vector<std::string>* found);

// The refresh of the revision-0x20 and 0x40 classes: MC 0x0C bit 0 on and its interval (bits
// 8-15) at most 0x5C, the longest the memory keeps its data across; and MC 0x14 bits 0-7, the
// refresh cycle time, at least `need` (0 standing for 256) or the next command cuts each refresh
// short. Either way the stored data decays.
void JudgeRefresh(uint32_t refreshWord, uint32_t timingWord, unsigned need, MisfitVerdict& verdict,
                  std::vector<std::string>* found);

// The data path with the misfits applied: hard fails every bit, soft makes every lane's transfer
// fail by chance (lanes of `laneBits`), decay marks it unrefreshed.
void ApplyMisfits(const MisfitVerdict& verdict, const std::vector<uint32_t>& laneBits, DataPathState& state);

// The register's name in the form the report uses ("MC 0x2C8").
std::string McRegisterName(uint32_t offset);

}  // namespace board
