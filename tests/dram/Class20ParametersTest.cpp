// The DDR2 and DDR3 parameter sets, the memory clock chosen before them, and the size found by
// address aliasing.
#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramClass20Size.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "dram/Class20Fixture.h"

namespace dramtest {
namespace {

// One timing selector with the words expected for both types; s is a two-bit value, so 0 to 3
// covers it.
struct WordsCase {
  uint32_t s;
  uint32_t ddr2TimingB, ddr2Mode, ddr3TimingB, ddr3Mode;
};

TEST(Class20Parameters, EachTimingSelectorGivesTheTimingAndModeWordsOfItsType) {
  // The DDR2 words rise evenly, by 0x00110000 and 0x10 per step of s. The DDR3 words do not:
  // TimingWordB goes 0x32, 0x33, 0x44, 0x45 in its second byte, and the mode word gains 0x00080000
  // from s = 2. Each s is therefore spelled out here.
  const WordsCase cases[] = {
      {0, 0xCC11B03F, 0x0C43, 0xCC32963F, 0x04001610},
      {1, 0xCC22B03F, 0x0C53, 0xCC33963F, 0x04001620},
      {2, 0xCC33B03F, 0x0C63, 0xCC44963F, 0x04081630},
      {3, 0xCC44B03F, 0x0C73, 0xCC45963F, 0x04081640},
  };
  for (const WordsCase& c : cases) {
    // Zeroed for each case, so a word that a fill leaves unset shows up as 0 and not as the
    // previous case's value.
    DramParameterSet ddr2{}, ddr3{};
    FillDdr2Parameters(&ddr2, c.s);
    FillDdr3Parameters(&ddr3, c.s);
    EXPECT_EQ(ddr2.TimingWordB, c.ddr2TimingB) << "s " << c.s;
    EXPECT_EQ(ddr2.ModeWord, c.ddr2Mode) << "s " << c.s;
    EXPECT_EQ(ddr3.TimingWordB, c.ddr3TimingB) << "s " << c.s;
    EXPECT_EQ(ddr3.ModeWord, c.ddr3Mode) << "s " << c.s;
  }
  DramParameterSet ddr2{}, ddr3{};
  FillDdr2Parameters(&ddr2, 1);
  FillDdr3Parameters(&ddr3, 1);
  EXPECT_EQ(ddr2.TimingWordA, 0x33302714u);
  EXPECT_EQ(ddr3.TimingWordA, 0x33302825u);
  EXPECT_EQ(ddr2.ExtendedModeWord, 0x40u);
  EXPECT_EQ(ddr3.ExtendedModeWord, 0x00u);
  // These words must come out the same for both types; a value that differs by type belongs in the
  // checks above.
  for (const DramParameterSet* set : {&ddr2, &ddr3}) {
    EXPECT_EQ(set->DelayLineControl, 0x00034C58u);
    EXPECT_EQ(set->InitialDelayWord, 0x00001800u);
    EXPECT_EQ(set->Mc20Value, 0xE2u);
    EXPECT_EQ(set->Mc60Value, 0xFAu);
    EXPECT_EQ(set->Mc6CBase, 0x23u);
    EXPECT_EQ(set->Mc88Value, 0x89u);
    EXPECT_EQ(set->FinalMc120Value, 0x50C0u);
  }
  // Indexed by the size code that detection returns: DDR2 code 2 picks 0x2B, for example.
  EXPECT_EQ(std::vector<uint8_t>(ddr2.SizeBytes, ddr2.SizeBytes + 4),
            (std::vector<uint8_t>{0x16, 0x1B, 0x2B, 0x3F}));
  EXPECT_EQ(std::vector<uint8_t>(ddr3.SizeBytes, ddr3.SizeBytes + 4),
            (std::vector<uint8_t>{0x17, 0x22, 0x3F, 0x00}));
}

struct ClockCase {
  uint32_t mc7c;
  bool bit23;
  uint32_t word;
};

class Class20Build : public Class20Test {};

// MC 0x7C's top byte 0x02 lets the strap's bit 23 choose 0x01D0; SC 0x70 is then read twice.
TEST_F(Class20Build, MemoryClockFollowsMc7CAndStrapBit23) {
  // The second and fourth rows show that only the top byte of MC 0x7C counts: 0x02FFFFFF still
  // consults the strap, while 0x00000002 does not.
  const ClockCase cases[] = {
      {0x02000000, true, 0x01D0},  {0x02FFFFFF, false, 0x03F1},
      {0x03000000, true, 0x03F1},  {0x00000002, true, 0x03F1},
  };
  for (const ClockCase& c : cases) {
    for (bool ddr2 : {true, false}) {
      // Bits 25 and up hold s, and bit 24 set means DDR2. DDR2 with bit 23 set gives 0x05800000.
      uint32_t strap = (c.bit23 ? 0x00800000u : 0) | (2u << 25) | (ddr2 ? 0x01000000u : 0);
      chip_.stored[Mc(0x7C)] = c.mc7c;
      chip_.stored[Sc(0x70)] = strap;
      size_t mark = Mark();
      if (ddr2) BuildDdr2Parameters(&set_); else BuildDdr3Parameters(&set_);
      std::vector<ChipAccess> expected = {W(Sc(0x00), SystemControlKey), R(Mc(0x7C), c.mc7c)};
      if ((c.mc7c >> 24) == 0x02) expected.push_back(R(Sc(0x70), strap));
      // This strap read happens in every case, because s comes from the strap whichever clock is
      // chosen.
      expected.push_back(R(Sc(0x70), strap));
      expected.push_back(W(Sc(0x20), c.word));
      EXPECT_EQ(Since(mark), expected) << std::hex << c.mc7c << " bit 23 " << c.bit23;
      // s = 2 from the strap.
      EXPECT_EQ(set_.TimingWordB, ddr2 ? 0xCC33B03Fu : 0xCC44963Fu);
      EXPECT_EQ(set_.Session.RegisterBase, kRegisterBase);
    }
  }
}

// Memory of the given size from 0x40000000, with writes past its end wrapping; 0 stands for the
// small organisation in which 0x40002000 lands on 0x40000000.
class Class20Size : public Class20Test {
 protected:
  // The shift is done in 32 bits, so sizes must stay below 4096 MiB; 256 gives 0x10000000 bytes.
  void FitMemory(uint32_t megabytes) { chip_.dramBytes = megabytes == 0 ? 0x2000u : megabytes << 20; }
};

struct SizeCase {
  uint32_t megabytes;
  uint32_t ddr2Code, ddr2Config, ddr2Byte;
  uint32_t ddr3Code, ddr3Config, ddr3Byte;
};

TEST_F(Class20Size, SizeCodeAndTimingByteFollowTheFittedMemory) {
  // MC 0x04 starts with the size and organisation bits set and bit 10 and others beside them.
  const uint32_t config = 0x00000537;
  // DDR2 replaces bits 0, 1 and 5 of MC 0x04, DDR3 only bits 0 and 1. From 0x537, DDR2 code 0
  // leaves 0x514 and code 2 gives 0x514 | 0x22 = 0x536. Sizes of 64 and 128 MiB share code 1,
  // since both far markers wrap onto the last one written; 512 MiB and above share code 3.
  const SizeCase cases[] = {
      {0, 0, 0x514, 0x16, 1, 0x535, 0x22},  // DDR3 has no code 0: it never probes 0x40002000
      {64, 1, 0x535, 0x1B, 1, 0x535, 0x22},
      {128, 1, 0x535, 0x1B, 1, 0x535, 0x22},
      {256, 2, 0x536, 0x2B, 2, 0x536, 0x3F},
      {512, 3, 0x537, 0x3F, 3, 0x537, 0x00},
      {1024, 3, 0x537, 0x3F, 3, 0x537, 0x00},
  };
  for (const SizeCase& c : cases) {
    for (bool ddr2 : {true, false}) {
      // Drops the markers and registers of the previous case, which could otherwise be read back
      // as if this memory had held them.
      chip_.stored.clear();
      FitMemory(c.megabytes);
      if (ddr2) FillDdr2Parameters(&set_, 0); else FillDdr3Parameters(&set_, 0);
      chip_.stored[Mc(0x04)] = config;
      // The low byte 0xA5 is in neither type's size bytes, so the check on MC 0x14 proves that it
      // was replaced and the upper three bytes kept.
      chip_.stored[Mc(0x14)] = 0xCC11B0A5;
      EXPECT_EQ(ddr2 ? DetectDdr2Size(&set_) : DetectDdr3Size(&set_), ddr2 ? c.ddr2Code : c.ddr3Code)
          << c.megabytes << " MiB " << (ddr2 ? "DDR2" : "DDR3");
      EXPECT_EQ(chip_.value(Mc(0x04)), ddr2 ? c.ddr2Config : c.ddr3Config) << c.megabytes;
      EXPECT_EQ(chip_.value(Mc(0x14)), 0xCC11B000u | (ddr2 ? c.ddr2Byte : c.ddr3Byte)) << c.megabytes;
    }
  }
}

TEST_F(Class20Size, MarkersAndRegistersComeInTheirOrder) {
  // At 256 MiB the marker for 0x50100000 wraps onto 0x40100000 and is overwritten, while
  // 0x48100000 keeps its own. That gives code 2, hence 0x532 and size byte 0x2B. The nearest
  // address must be written last for a wrap to show.
  FitMemory(256);
  FillDdr2Parameters(&set_, 0);
  chip_.stored[Mc(0x04)] = 0x510;
  chip_.stored[Mc(0x14)] = 0xCC11B03F;
  DetectDdr2Size(&set_);
  EXPECT_EQ(Log(), (std::vector<ChipAccess>{
                           R(Mc(0x04), 0x510), W(Mc(0x04), 0x533),
                           W(0x40000000, 0x1817191A), W(0x40002000, 0x73616532),
                           R(0x40000000, 0x1817191A),
                           W(0x50100000, 0x41424344), W(0x48100000, 0x25262728),
                           W(0x40100000, 0x191A1B1C),
                           R(0x50100000, 0x191A1B1C), R(0x48100000, 0x25262728),
                           W(Mc(0x04), 0x532),
                           R(Mc(0x14), 0xCC11B03F), W(Mc(0x14), 0xCC11B02B)}));

  ClearLog();
  // The registers carry over from the first run, so MC 0x04 starts at 0x532 and MC 0x14 ends in
  // 0x2B. The second marker now overwrites the first, and detection stops at code 0 without
  // writing the three larger markers.
  FitMemory(0);
  DetectDdr2Size(&set_);
  EXPECT_EQ(Log(), (std::vector<ChipAccess>{
                           R(Mc(0x04), 0x532), W(Mc(0x04), 0x533),
                           W(0x40000000, 0x1817191A), W(0x40002000, 0x73616532),
                           R(0x40000000, 0x73616532), W(Mc(0x04), 0x510),
                           R(Mc(0x14), 0xCC11B02B), W(Mc(0x14), 0xCC11B016)}));
}

}  // namespace
}  // namespace dramtest
