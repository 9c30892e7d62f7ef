// The data-path calibration on the stub: lane-setting search, deskew, centring of the lane delays
// and the delay group, each against an engine whose verdict depends on the settings written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "dram/Class20Fixture.h"

namespace dramtest {
namespace {

struct Window {
  uint32_t lowest, highest;
  bool Holds(uint32_t d) const { return d >= lowest && d <= highest; }
};

class DataPath : public Class20Test {
 protected:
  uint32_t LaneSetting() const { return (Mc18() >> 16) & 0x1F; }
  uint32_t LaneSelect() const { return (Mc18() >> 23) & 1; }
  std::vector<ChipAccess> Decoded(size_t mark) { return WithWaits(mark); }
};

// ---- SearchLaneSetting --------------------------------------------------------------------------

class LaneSettingSearch : public DataPath {
 protected:
  // Quick sweeps pass where (setting, lane) has a window holding the delay now in MC 0x68.
  void Windows(std::map<std::pair<uint32_t, uint32_t>, Window> windows) {
    windows_ = std::move(windows);
    EmulateEngine([this] {
      auto it = windows_.find({LaneSetting(), LaneSelect()});
      return it != windows_.end() && it->second.Holds(LaneDelay0()) ? 0u : 0xFFFFFFFFu;
    });
  }
  // The (setting, lane) pairs in the order the search visited them.
  std::vector<std::pair<uint32_t, uint32_t>> Visited() {
    std::vector<std::pair<uint32_t, uint32_t>> list;
    for (const auto& a : Log()) {
      if (IsWriteOf(a, Mc(0x18)) && (a.value & 0xFFFF) == 0x0130) {
        list.push_back({(a.value >> 16) & 0x1F, (a.value >> 23) & 1});
      }
    }
    // Leave out the first (MC 0x18 cleared to its low half) and the last (the choice).
    if (list.size() < 2) return {};
    return std::vector<std::pair<uint32_t, uint32_t>>(list.begin() + 1, list.end() - 1);
  }
  std::map<std::pair<uint32_t, uint32_t>, Window> windows_;
};

// Width 11 at setting 0 against width 12 with the same margin (one delay each side) at 25: kept;
// at 20 (reached because setting 19 passes somewhere): replaced.
TEST_F(LaneSettingSearch, WiderByOneReplacesUpToSettingTwentyOnly) {
  chip_.stored[Mc(0x18)] = 0x00170130;
  Windows({{{0, 0}, {10, 21}}, {{25, 1}, {30, 42}}});
  SearchLaneSetting(&set_);
  EXPECT_EQ(LaneSetting(), 0u);
  EXPECT_EQ(LaneSelect(), 0u);

  ClearLog();
  Windows({{{0, 0}, {10, 21}}, {{19, 0}, {60, 60}}, {{20, 1}, {30, 42}}});
  SearchLaneSetting(&set_);
  EXPECT_EQ(LaneSetting(), 20u);
  EXPECT_EQ(LaneSelect(), 1u);
  EXPECT_EQ(Mc18(), 0x00940130u);
}

// A setting where neither lane passes skips the next one; a lane whose delay 0 passes counts
// nothing, so its setting counts as passing nowhere.
TEST_F(LaneSettingSearch, SettingsWithoutPassesSkipTheirNeighbour) {
  chip_.stored[Mc(0x18)] = 0x130;
  Windows({{{0, 0}, {0, 20}}, {{2, 1}, {40, 60}}, {{6, 0}, {5, 30}}});
  SearchLaneSetting(&set_);
  std::vector<uint32_t> settings;
  for (const auto& [s, l] : Visited()) if (l == 0) settings.push_back(s);
  EXPECT_EQ(settings, (std::vector<uint32_t>{0, 2, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31}));
  // Setting 5 does not pass, so 6 is never tried; setting 2's lane 1 window wins.
  EXPECT_EQ(LaneSetting(), 2u);
  EXPECT_EQ(LaneSelect(), 1u);
  // Lane 0 at setting 0 tried delay 0 only.
  auto log = Log();
  auto first = std::find(log.begin(), log.end(), W(Mc(0x18), 0x130));
  auto second = std::find(first + 1, log.end(), W(Mc(0x18), 0x00800130));
  EXPECT_EQ(std::count_if(first, second, [](const ChipAccess& a) { return IsWriteOf(a, Mc(0x68)); }), 1);
}

// The frame of the search: MC 0x18 keeps its low half, each lane's scan writes the delay word,
// MC 0x70 = 0 and the test length before every sweep, and the choice is followed by a wait and
// MC 0x0C.
TEST_F(LaneSettingSearch, WritesItsRegistersInOrder) {
  chip_.stored[Mc(0x18)] = 0x00170137;
  chip_.stored[Mc(0x68)] = 0x2A2A1706;
  Windows({{{0, 0}, {10, 21}}});
  size_t mark = board_->trace().size();
  SearchLaneSetting(&set_);
  auto log = Decoded(mark);
  EXPECT_EQ(std::vector<ChipAccess>(log.begin(), log.begin() + 8),
            (std::vector<ChipAccess>{R(Mc(0x18), 0x00170137), W(Mc(0x18), 0x0137), R(Mc(0x68), 0x2A2A1706),
                                     W(Mc(0x18), 0x0137), Wait(10), W(Mc(0x68), 0x00001706),
                                     W(Mc(0x70), 0), W(Mc(0x74), 0x3FF)}));
  EXPECT_EQ(std::vector<ChipAccess>(log.end() - 3, log.end()),
            (std::vector<ChipAccess>{W(Mc(0x18), 0x0137), Wait(10), W(Mc(0x0C), 0x5C01)}));
}

// ---- DeskewDataBits -----------------------------------------------------------------------------

class DeskewOnChip : public DataPath {
 protected:
  // Each folded data bit passes its window; compare runs report the others as failing.
  void BitWindows(std::array<Window, 16> windows) {
    bitWindows_ = windows;
    EmulateEngine([this] {
      uint32_t failing = 0;
      for (uint32_t b = 0; b < 16; b++) {
        if (!bitWindows_[b].Holds(LaneDelay0())) failing |= 1u << b;
      }
      return failing;
    });
  }
  static std::array<Window, 16> Starting(std::array<uint32_t, 16> lowest, uint32_t width = 20) {
    std::array<Window, 16> w;
    for (size_t b = 0; b < 16; b++) w[b] = {lowest[b], lowest[b] + width};
    return w;
  }
  size_t Scans() {
    auto log = Log();
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const ChipAccess& a) {
      return IsWriteOf(a, Mc(0x68)) && (a.value >> 16) == 0;
    }));
  }
  std::array<Window, 16> bitWindows_{};
};

// Average 30 (fourteen bits at 30, one at 40, one at 20): lane 0's bit 2 at 40 moves -5, limited
// to -4; lane 1's bit 9 at 20 moves +5 - 1, limited to +3; bits at 30 get 0 in lane 0, -1 in lane 1.
TEST_F(DeskewOnChip, FieldsForAverageThirty) {
  std::array<uint32_t, 16> lowest;
  lowest.fill(30);
  lowest[2] = 40;
  lowest[9] = 20;
  BitWindows(Starting(lowest));
  chip_.stored[Mc(0x68)] = 0x1706;
  DeskewDataBits(&set_);
  auto log = Log();
  EXPECT_EQ(log[log.size() - 2], W(Mc(0x80), 4u << 6));
  EXPECT_EQ(log.back(), W(Mc(0x84), (0xFFFFFFu & ~(7u << 3)) | (3u << 3)));
  EXPECT_EQ(Scans(), 1u);
  EXPECT_EQ(log[0], R(Mc(0x68), 0x1706));
  EXPECT_EQ(log[1], W(Mc(0x68), 0x00001706));
  EXPECT_EQ(log[2], W(Mc(0x74), 0xFFF));
}

// A bit narrower than ten delays makes the whole scan repeat; the second scan's windows count.
TEST_F(DeskewOnChip, NarrowBitWindowIsScannedAgain) {
  std::array<uint32_t, 16> lowest;
  lowest.fill(30);
  auto narrow = Starting(lowest);
  narrow[5] = {30, 38};
  BitWindows(narrow);
  size_t scans = 0;
  OnWrite(Mc(0x68), [&](uint32_t v) {
    if ((v >> 16) == 0 && ++scans == 2) {
      lowest[5] = 40;
      bitWindows_ = Starting(lowest);
    }
  });
  DeskewDataBits(&set_);
  EXPECT_EQ(Scans(), 2u);
  // Average (15 x 30 + 40) / 16 = 30: bit 5 moves -5, limited to -4.
  EXPECT_EQ(chip_.value(Mc(0x80)), 4u << 15);
  EXPECT_EQ(chip_.value(Mc(0x84)), 0xFFFFFFu);
  EXPECT_EQ(set_.Session.GaveUp, nullptr);
}

// Bits that never open a window of ten give the phase up at its deadline; the fields then stay as
// the sequence set them before the calibration.
TEST_F(DeskewOnChip, GiveUpKeepsTheStartingFields) {
  std::array<uint32_t, 16> lowest;
  lowest.fill(30);
  auto narrow = Starting(lowest);
  narrow[12] = {30, 35};
  BitWindows(narrow);
  NearDeadline();
  DeskewDataBits(&set_);
  EXPECT_STREQ(set_.Session.GaveUp, "deskew rescan");
  EXPECT_GE(Scans(), 2u);
  EXPECT_EQ(chip_.value(Mc(0x80)), 0u);
  EXPECT_EQ(chip_.value(Mc(0x84)), 0xFFFFFFu);
}

// ---- Centring the lane delays -------------------------------------------------------------------

class CentringOnChip : public DataPath {
 protected:
  // Lane sweeps: compare runs fail lane 0's bits outside its window, lane 1's outside its own.
  void LaneWindows(Window lane0, Window lane1) {
    lane0_ = lane0;
    lane1_ = lane1;
    EmulateEngine([this] {
      uint32_t failing = 0;
      if (!lane0_.Holds(LaneDelay0())) failing |= 0x000000FFu;
      if (!lane1_.Holds(LaneDelay1())) failing |= 0x0000FF00u;
      return failing;
    });
  }
  Window lane0_{}, lane1_{};
};

TEST_F(CentringOnChip, EachLaneGoesToTheUpperMidpointOfItsWindow) {
  chip_.stored[Mc(0x68)] = 0x12341706;
  LaneWindows({20, 40}, {25, 44});
  CentreLaneDelays(&set_);
  EXPECT_EQ(Mc68(), (35u << 24) | (30u << 16) | 0x1706u);
  auto log = Log();
  EXPECT_EQ(std::vector<ChipAccess>(log.begin(), log.begin() + 5),
            (std::vector<ChipAccess>{R(Mc(0x68), 0x12341706), W(Mc(0x68), 0x00001706), R(Mc(0x00), 1),
                                     W(Mc(0x74), 0xFFFF), W(Mc(0x7C), 0xFF00FF00)}));
}

TEST_F(CentringOnChip, NarrowOrMissingWindowsAreScannedAgainUntilTheDeadline) {
  chip_.stored[Mc(0x68)] = 0x1706;
  LaneWindows({20, 40}, {25, 33});  // lane 1 only nine wide
  size_t scans = 0;
  OnWrite(Mc(0x68), [&](uint32_t v) {
    if ((v >> 16) == 0 && ++scans == 3) lane1_ = {25, 35};
  });
  CentreLaneDelays(&set_);
  EXPECT_EQ(scans, 3u);
  EXPECT_EQ(Mc68(), (30u << 24) | (30u << 16) | 0x1706u);

  // Lane 1 never passes: after the deadline lane 0 is centred on its window and lane 1 set to 38.
  StartDramSession(&set_.Session, kRegisterBase);
  OnWrite(Mc(0x68), [](uint32_t) {});
  LaneWindows({20, 40}, {80, 80});
  NearDeadline();
  CentreLaneDelays(&set_);
  EXPECT_STREQ(set_.Session.GaveUp, "lane-delay centring");
  EXPECT_EQ(Mc68(), (38u << 24) | (30u << 16) | 0x1706u);
}

// ---- SelectDelayGroup ---------------------------------------------------------------------------

struct GroupCase {
  const char* name;
  std::set<uint32_t> group0, group1;  // passing sub-settings
  bool groupOne;
};

class DelayGroupOnChip : public DataPath {};

TEST_F(DelayGroupOnChip, ChoosesByFirstPassingSubSettingAndCount) {
  auto range = [](uint32_t first, uint32_t last) {
    std::set<uint32_t> s;
    for (uint32_t k = first; k <= last; k++) s.insert(k);
    return s;
  };
  const GroupCase cases[] = {
      {"9 against 10", range(0, 8), range(0, 9), true},
      {"9 against 9", range(0, 8), range(0, 8), false},
      {"only group 1 at 0", range(3, 15), range(0, 1), true},
      {"group 1 fails at 0", range(0, 0), range(1, 15), false},
      {"nothing passes", {}, {}, false},
  };
  for (const GroupCase& c : cases) {
    ClearLog();
    chip_.stored[Mc(0x18)] = 0x00170137;
    EmulateEngine([this, &c] {
      uint32_t v = Mc18();
      const auto& passing = (v & 0x10) != 0 ? c.group1 : c.group0;
      return passing.count(v & 0xF) != 0 ? 0u : 1u;
    });
    SelectDelayGroup(&set_);
    EXPECT_EQ(Mc18(), c.groupOne ? 0x00170130u : 0x00170120u) << c.name;
    std::vector<uint32_t> tried;
    for (const auto& a : Log()) {
      if (IsWriteOf(a, Mc(0x18))) tried.push_back(a.value);
    }
    ASSERT_EQ(tried.size(), 33u) << c.name;
    for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(tried[i], 0x00170120u | i) << c.name;
  }
}

}  // namespace
}  // namespace dramtest
