// Revision-0x20 class: DDR2 (strap bit 24 set) or DDR3 (clear) memory, with the timing selector
// s in strap bits 25-26, behind a controller whose delay line, lane settings, deskew fields and
// delay groups must be trained against the eye (Class20Eye).
//
// The memory holds data once its own initialisation has run, judged from the registers:
//  - SC 0x20 holds the memory clock the fitted memory runs at: 0x01D0 when MC 0x7C powered on with
//    0x02 in bits 24-31 (`chip.mc7c_power_on`) and strap bit 23 is set, otherwise 0x03F1;
//  - the mode registers have been loaded: a mode command (MC 0x28 with bit 0 set) loads MC 0x2C
//    into the mode register (bits 1-2 = 0) or MC 0x30 into the extended one (bits 1-2 = 1); a load
//    with bit 8 set (DLL reset) must have come before the last one;
//  - the delay line runs: MC 0x64 bits 18-19 both set and N (bits 0-7) not 0, and it has locked:
//    it locks at the eye's n-th enable (bits 18-19 becoming both set), the first by default;
//  - MC 0x34 bit 0 (memory clock enable) is set.
// Refresh: MC 0x0C bit 0 on and its interval (bits 8-15) at most 0x5C, else stored data decays.
// The controller's words must suit the fitted memory as its documentation gives them (whole words
// where it gives no fields; the model's own table, by type and timing selector s):
//  - hard (every read fails otherwise): MC 0x10 timing word A, MC 0x14 bits 8-31 timing word B,
//    the mode and extended mode words as last loaded, MC 0x04 bits 2-4 and 6-9 (and bit 5 for
//    DDR3), MC 0x08, 0x20, 0x24, 0x38, 0x50, 0x54, MC 0x60 bits 0-7, MC 0x6C (0x2312 on a
//    controller with the phase-offset circuit, else 0x23) and MC 0x88;
//  - soft (transfers fail now and then): MC 0x40-0x4C, the pads' drive and termination for the
//    type;
//  - decays: MC 0x14 bits 0-7, the refresh cycle time, shorter than the fitted size's (DDR2 0x16,
//    0x1B, 0x2B, 0x3F for 64, 128, 256 MiB and more; DDR3 0x22, 0x3F, 0x00 = 256 for 128 MiB or
//    less, 256 MiB, more): the next command cuts each refresh short.
// Not modelled: MC 0x120, MC 0x34 beyond bit 0, SC 0x08 (clocks of other blocks).
// It then holds data faithfully where every trained setting lies inside the eye: phases A and B as
// applied (MC 0x68 bits 0-15 take effect when MC 0x18 bit 15 falls), the phase-offset field (MC 0x60
// bits 8-12, on a controller that keeps MC 0x04 bit 10), the delay group (MC 0x18 bits 0-4), and per
// data bit its lane's delay (MC 0x68 bits 16-23 / 24-31) inside the lane's window for the lane
// setting (MC 0x18 bits 16-20, selector bit 23), shifted by the bit's skew and deskew field.
//
// Registers of the searches:
//  - MC 0x1C bits 16-23 (read-only): the phase status of the applied phase A: 0x96 or 0xD7 for a
//    passing phase (exactly 0x96 where the eye says so), 0x12 for a failing one, 0x00 while the
//    delay line does not run or has not locked;
//  - MC 0x18 bit 28 rising with bit 21 set starts a measurement of the phase-offset field in MC
//    0x60 for sample k = bits 16-19; MC 0x80 bit 31 reads 1 MeasureNs later, until bit 28 clears.
//    MC 0x8C then holds the measurement: in bits 0-15 for samples 1 and 2, in bits 16-31 with bits
//    0-15 reading 0xFFFF for the others. A controller that does not keep MC 0x04 bit 10
//    (`chip.keeps_mc04_bit10=0`) has no phase-offset circuit: its measurements read 0 and its
//    MC 0x60 bits 8-12 change nothing. With `chip.fault=measure-stuck` no measurement finishes;
//  - MC 0x80 and MC 0x84 bits 0-23: eight 3-bit two's-complement deskew fields each (folded bits
//    0-7, 8-15); a field t moves its bit's window by round(t x 32 / 19) delays, counted from 0 in
//    MC 0x80 and from -1 (7) in MC 0x84, whose fields power on at -1.
// The size code (MC 0x04 bits 0-1) with the organisation bit 5 maps the memory: DDR2 with bit 5
// clear 64 MiB whatever the code, else 128 MiB, 256 MiB, 1 GiB for codes 1-3 (code 0 64 MiB). A
// map smaller than the fitted memory leaves its upper part unreachable (addresses alias onto the
// lower part), a larger one lets writes past its end alias onto lower addresses; either way the
// board's verdict is untrained. DDR2 of 64 MiB or less is organised so that it needs size code 0:
// while MC 0x04 bit 5 (the wider organisation) is set, it ignores DRAM address bit 13, so
// 0x40002000 reaches 0x40000000.
#include "board/dram/Class20Training.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/chip/ChipRegisterNames.h"
#include "board/dram/Class20Eye.h"
#include "board/dram/FittedConfiguration.h"
#include "board/dram/MemoryController.h"
#include "board/chip/SystemControl.h"

namespace board {
namespace {

constexpr uint64_t MeasureNs = 2000;
constexpr uint32_t ClockWithChoice = 0x01D0;
constexpr uint32_t ClockWithoutChoice = 0x03F1;
constexpr uint32_t ClockChoiceValue = 0x02;
constexpr uint32_t StatusShift = 16;
constexpr uint32_t StatusBits = 0xFFu << StatusShift;
constexpr uint32_t DelayLineLength = 0xFF;
constexpr uint32_t DelayLineEnable = 0xC0000;
constexpr uint32_t DllReset = 1u << 8;
constexpr uint32_t DeskewBits = 0x00FFFFFF;
constexpr uint64_t NarrowDdr2Bytes = uint64_t{64} << 20;
constexpr uint64_t Ddr2ColumnLine = 0x2000;

constexpr uint32_t All = 0xFFFFFFFFu;
constexpr uint32_t SizeCode = 3;
constexpr uint32_t PhaseWindow = 0x6C;
// What the BMC's initialisation leaves outside the word tables.
constexpr uint32_t WarmRefresh = 0x5C01;
constexpr uint32_t WarmPhyControl = 0x50C0;
constexpr uint32_t WarmDelayLine = 0x34C58 | 0xC0000;
constexpr uint32_t WarmConfig = 0x510;
constexpr uint32_t WarmOffsetEnable = 1u << 13;
constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr uint64_t MappedBytes[4] = {64 * MiB, 128 * MiB, 256 * MiB, 1024 * MiB};

// What the fitted memory runs with, by type and timing selector: its documented words.
struct MemoryWords {
  uint32_t timingA, timingB, mode, extendedMode;
};
constexpr MemoryWords Ddr2Words[4] = {{0x33302714, 0xCC11B000, 0x0C43, 0x40},
                                      {0x33302714, 0xCC22B000, 0x0C53, 0x40},
                                      {0x33302714, 0xCC33B000, 0x0C63, 0x40},
                                      {0x33302714, 0xCC44B000, 0x0C73, 0x40}};
constexpr MemoryWords Ddr3Words[4] = {{0x33302825, 0xCC329600, 0x04001610, 0x00},
                                      {0x33302825, 0xCC339600, 0x04001620, 0x00},
                                      {0x33302825, 0xCC449600, 0x04081630, 0x00},
                                      {0x33302825, 0xCC459600, 0x04081640, 0x00}};
// Refresh cycle time (MC 0x14 bits 0-7) by size code; 0 counts as 256.
constexpr uint8_t Ddr2RefreshCycle[4] = {0x16, 0x1B, 0x2B, 0x3F};
constexpr uint8_t Ddr3RefreshCycle[4] = {0x17, 0x22, 0x3F, 0x00};

constexpr WordRule SharedWords[] = {
    {0x08, All, 0x0090040F, Misfit::Hard, "controller configuration"},
    {0x20, All, 0x000000E2, Misfit::Hard, "controller configuration"},
    {0x24, All, 0, Misfit::Hard, "controller configuration"},
    {0x38, All, 0, Misfit::Hard, "controller configuration"},
    {0x50, All, 0, Misfit::Hard, "PHY reset"},
    {0x54, All, 0, Misfit::Hard, "PHY setting"},
    {0x60, 0xFF, 0xFA, Misfit::Hard, "interface setting"},
    {0x88, All, 0x89, Misfit::Hard, "PHY setting"},
};
constexpr WordRule Ddr2Pads[] = {
    {0x04, 0x3DC, 0x110, Misfit::Hard, "memory type"},
    {0x40, All, 0xFF808000, Misfit::Soft, "pad drive and termination"},
    {0x44, All, 0x88848466, Misfit::Soft, "pad drive and termination"},
    {0x48, All, 0x44440008, Misfit::Soft, "pad drive and termination"},
    {0x4C, All, 0, Misfit::Soft, "pad drive and termination"},
};
constexpr WordRule Ddr3Pads[] = {
    {0x04, 0x3FC, 0x130, Misfit::Hard, "memory type and organisation"},
    {0x40, All, 0xFF444444, Misfit::Soft, "pad drive and termination"},
    {0x44, All, 0x22222222, Misfit::Soft, "pad drive and termination"},
    {0x48, All, 0x22222222, Misfit::Soft, "pad drive and termination"},
    {0x4C, All, 0x00000002, Misfit::Soft, "pad drive and termination"},
};

uint32_t FittedCode(bool ddr2, uint64_t bytes) {
  if (ddr2 && bytes <= MappedBytes[0]) return 0;
  if (bytes <= MappedBytes[1]) return 1;
  return bytes <= MappedBytes[2] ? 2 : 3;
}

class Class20Training : public DramTraining {
 public:
  explicit Class20Training(const DramTrainingInputs& in)
      : mc_(*in.mc), sc_(*in.sc), eye_(Class20Eye::Of(mc_.eye(), fitted().seed)),
        ddr2_((fitted().strap & sc::StrapParameterSetB) != 0),
        selector_(fitted().strap >> sc::StrapTimingShift & 3),
        words_(ddr2_ ? Ddr2Words[selector_] : Ddr3Words[selector_]),
        clock_((fitted().testPatternPowerOn >> 24) == ClockChoiceValue && (fitted().strap & sc::StrapClockChoice)
                   ? ClockWithChoice : ClockWithoutChoice),
        narrow_(ddr2_ && fitted().dramBytes <= NarrowDdr2Bytes),
        fittedBytes_(fitted().dramBytes),
        fittedCode_(FittedCode(ddr2_, fittedBytes_)),
        keepsBit10_(fitted().keepsConfigBit10),
        measurementStuck_(fitted().measurementStuck) {}

  void install(MemoryController& mc) override {
    RegisterTable& t = mc.block().table();
    if (!keepsBit10_) mc.setConfigWritable(~mc::ConfigPhaseOffsetFeature);
    t.define(Register(mc::DelayControl, "MC 0x18 delay control")
                .onWrite([this](uint32_t before, uint32_t value) { delayControlWritten(before, value); }));
    t.define(Register(mc::PhaseStatus, "MC 0x1C phase status").writable(~StatusBits)
                .onRead([this](uint32_t held) { return (held & ~StatusBits) | uint32_t{phaseStatus()} << StatusShift; }));
    t.define(Register(mc::ModeCommand, "MC 0x28 mode command")
                .onWrite([this](uint32_t, uint32_t value) { modeCommand(value); }));
    t.define(Register(mc::DelayLine, "MC 0x64 delay line")
                .onWrite([this](uint32_t before, uint32_t value) {
              if ((value & DelayLineEnable) == DelayLineEnable && (before & DelayLineEnable) != DelayLineEnable) enables_++;
            }));
    t.define(Register(mc::DeskewLane0, "MC 0x80 deskew lane 0, measurement done").writable(DeskewBits)
                .onRead([this](uint32_t held) { return held | (measurementDone() ? mc::MeasurementDone : 0); }));
    t.define(Register(mc::DeskewLane1, "MC 0x84 deskew lane 1").writable(DeskewBits).resetsTo(DeskewBits));
    t.define(Register(mc::Measurement, "MC 0x8C phase-offset measurement").readOnly()
                .onRead([this](uint32_t) { return measurementDone() ? measured_ : lastMeasured_; }));
  }

  DataPathState dataPath() const override {
    if (!memoryStarted()) return DataPathState::Stopped();
    DataPathState state = trainedPath();
    MisfitVerdict verdict;
    judge(verdict, nullptr);
    ApplyMisfits(verdict, {FoldedLaneBits(0), FoldedLaneBits(1)}, state);
    return state;
  }

  std::vector<std::string> findings() const override {
    std::vector<std::string> found;
    if (sc_.peek(sc::MemoryClock) != clock_) found.push_back("SC 0x20 is not the fitted memory's clock");
    if (!dllReset_) found.push_back("the memory's DLL was never reset (a mode load with bit 8)");
    if (!delayLineLocked()) found.push_back("MC 0x64: the delay line does not run or has not locked");
    if ((mc_.peek(mc::PowerControl) & 1) == 0) found.push_back("MC 0x34 bit 0: the memory clock is off");
    MisfitVerdict verdict;
    judge(verdict, &found);
    if (!addressMapFits()) {
      char text[120];
      std::snprintf(text, sizeof text, "MC 0x04 bits 0-1 and 5: the map covers %llu MiB, the fitted memory is %llu MiB",
                    static_cast<unsigned long long>(mappedBytes() >> 20),
                    static_cast<unsigned long long>(fittedBytes_ >> 20));
      found.push_back(text);
    }
    return found;
  }

  bool addressMapFits() const override {
    uint32_t config = mc_.peek(mc::Config);
    bool wide = (config & mc::ConfigOrganisation) != 0;
    return (config & SizeCode) == fittedCode_ && (!ddr2_ || wide == (fittedCode_ != 0));
  }

  // What the BMC's initialisation leaves: the words of the fitted memory, its mode registers
  // loaded, the delay line locked, and every trained setting in the middle of where the eye lets
  // it work (the lane setting whose lanes leave the most room for every bit).
  void powerOnWarm(MemoryController& mc) override {
    KeyedRegisterBlock& b = mc.block();
    for (const WordRule& r : SharedWords) b.preset(r.offset, r.expected);
    if (ddr2_) {
      for (const WordRule& r : Ddr2Pads) b.preset(r.offset, r.expected);
    } else {
      for (const WordRule& r : Ddr3Pads) b.preset(r.offset, r.expected);
    }
    uint32_t organisation = (!ddr2_ || fittedCode_ != 0) ? mc::ConfigOrganisation : 0;
    b.preset(mc::Config, WarmConfig | organisation | fittedCode_);
    if (!keepsBit10_) b.preset(mc::Config, mc_.peek(mc::Config) & ~mc::ConfigPhaseOffsetFeature);
    uint8_t cycle = (ddr2_ ? Ddr2RefreshCycle : Ddr3RefreshCycle)[fittedCode_];
    b.preset(mc::TimingA, words_.timingA);
    b.preset(mc::TimingB, words_.timingB | cycle);
    b.preset(mc::ModeWord, words_.mode);
    b.preset(mc::ExtendedModeWord, words_.extendedMode);
    b.preset(PhaseWindow, keepsBit10_ ? 0x2312u : 0x23u);
    b.preset(mc::Refresh, WarmRefresh);
    b.preset(mc::PowerControl, ddr2_ ? 0x503u : 0x303u);
    b.preset(mc::PhyControl, WarmPhyControl);
    b.preset(mc::DelayLine, WarmDelayLine);
    // The initialisation cleared the test pattern before its calibration; the patterns that
    // followed depend on the eye, the model leaves it cleared.
    b.preset(mc::TestPattern, 0);
    modeRegister_ = words_.mode;
    extendedModeRegister_ = words_.extendedMode;
    dllReset_ = true;
    enables_ = std::max(1u, eye_.locksAtEnable);
    int n = lineLength();
    int a = std::max(0, MiddleOfLongestRun(0, n - 1, [&](int p) { return phaseChance(p) >= 1.0; }));
    int past = std::max(0, MiddleOfLongestRun(0, n - 1, [&](int p) { return eye_.phaseB.solid(p); }));
    applied_ = static_cast<uint32_t>((a + past) % n) << 8 | static_cast<uint32_t>(a);
    uint32_t field = 0;
    if (keepsBit10_) field = static_cast<uint32_t>(std::max(0, MiddleOfLongestRun(0, 31, [&](int f) {
      return eye_.phaseOffset.solid(f);
    })));
    b.preset(mc::Interface, 0xFAu | WarmOffsetEnable | field << 8);
    uint32_t group = eye_.delayGroup[1].solid(0) ? 0x10u : 0u;
    if (!group) group = static_cast<uint32_t>(std::max(0, MiddleOfLongestRun(0, 15, [&](int k) {
      return eye_.delayGroup[0].solid(k);
    })));
    b.preset(mc::DeskewLane1, DeskewBits);
    // The pair and delays at which every folded bit of both lanes passes with the most room.
    int bestRoom = -1;
    uint32_t bestControl = 0, bestDelays = 0;
    for (int sel = 0; sel < Class20Eye::Selectors; sel++) {
      for (int setting = 0; setting < Class20Eye::LaneSettings; setting++) {
        const Class20LaneEye& lanes = eye_.lanes(setting, sel);
        int room = INT32_MAX;
        uint32_t delays = 0;
        for (unsigned lane = 0; lane < 2; lane++) {
          auto allPass = [&](int d) {
            for (unsigned bit = 8 * lane; bit < 8 * lane + 8; bit++) {
              if (!lanes.lane[lane].solid(d - bitShift(bit))) return false;
            }
            return true;
          };
          int middle = MiddleOfLongestRun(1, Class20Eye::LaneDelays - 1, allPass);
          int width = 0;
          while (middle >= 0 && allPass(middle + width + 1) && allPass(middle - width - 1)) width++;
          room = std::min(room, middle < 0 ? -1 : width);
          delays |= static_cast<uint32_t>(std::max(middle, 0)) << (16 + 8 * lane);
        }
        if (room > bestRoom) {
          bestRoom = room;
          bestControl = (sel ? mc::DelayControlSelector : 0u) | static_cast<uint32_t>(setting) << mc::DelayControlLaneShift;
          bestDelays = delays;
        }
      }
    }
    b.preset(mc::DelayControl, bestControl | (ddr2_ ? 0x130u : 0x170u) | group);
    b.preset(mc::DelayWord, bestDelays | applied_);
    sc_.block().preset(sc::MemoryClock, clock_);
  }

  // The data path from the trained settings alone, before the configuration is judged.
  DataPathState trainedPath() const {
    double common = phaseChance(applied_ & 0xFF) * phaseBChance() * offsetChance() * groupChance();
    uint32_t control = mc_.peek(mc::DelayControl);
    const Class20LaneEye& lanes = eye_.lanes(static_cast<int>(mc::LaneSettingOf(control)),
                                             static_cast<int>(mc::LaneSelectorOf(control)));
    uint32_t delays = mc_.peek(mc::DelayWord);
    DataPathState state;
    state.holdsData = true;
    // Data bits b and b + 16 travel on one line of the folded interface: one setting, one group.
    for (unsigned folded = 0; folded < 16; folded++) {
      unsigned lane = folded >> 3;
      int delay = static_cast<int>(delays >> (16 + 8 * lane) & 0xFF);
      double chance = lanes.lane[lane].passChance(delay - bitShift(folded));
      state.setGroup((1u << folded) | (1u << (folded + 16)), static_cast<float>(common * chance));
    }
    return state;
  }

  std::vector<std::string> settingNames() const override {
    return {"MC 0x68", "MC 0x18", "MC 0x60 bits 8-12", "MC 0x80", "MC 0x84"};
  }
  void settingValues(std::array<uint32_t, MaxSettings>& values) const override {
    values[0] = mc_.peek(mc::DelayWord);
    values[1] = mc_.peek(mc::DelayControl);
    values[2] = offsetField();
    values[3] = mc_.peek(mc::DeskewLane0) & DeskewBits;
    values[4] = mc_.peek(mc::DeskewLane1) & DeskewBits;
  }

  // type, timing_selector, phase_search (the search the controller saw: phase-offset measurements,
  // or phase status reads alone; null for none), lane_setting {setting, selector} and delay_group
  // {group, sub_setting} as MC 0x18 holds them.
  nlohmann::json reportFields() const override {
    uint32_t control = mc_.peek(mc::DelayControl);
    nlohmann::json search = measurements_ > 0 ? nlohmann::json("phase-offset")
                            : statusReads_ > 0 ? nlohmann::json("delay-phase") : nlohmann::json(nullptr);
    return {{"type", ddr2_ ? "ddr2" : "ddr3"},
            {"timing_selector", selector_},
            {"phase_search", search},
            {"lane_setting", {{"setting", mc::LaneSettingOf(control)}, {"selector", mc::LaneSelectorOf(control)}}},
            {"delay_group", {{"group", mc::DelayGroupOf(control)}, {"sub_setting", mc::DelaySubSettingOf(control)}}}};
  }

  const Class20Log& log() const { return log_; }

  uint64_t cellMask() const override {
    uint64_t mapped = mappedBytes();
    uint64_t mask = mapped < fittedBytes_ ? mapped - 1 : ~uint64_t{0};
    if (narrow_ && (mc_.peek(mc::Config) & mc::ConfigOrganisation)) mask &= ~uint64_t{Ddr2ColumnLine};
    return mask;
  }

 private:
  int lineLength() const { return static_cast<int>(mc_.peek(mc::DelayLine) & DelayLineLength); }
  bool delayLineLocked() const {
    return (mc_.peek(mc::DelayLine) & DelayLineEnable) == DelayLineEnable && lineLength() > 0 &&
           enables_ >= eye_.locksAtEnable;
  }
  bool memoryStarted() const {
    return sc_.peek(sc::MemoryClock) == clock_ && dllReset_ && modeRegister_ != UINT32_MAX &&
           extendedModeRegister_ != UINT32_MAX && delayLineLocked() && (mc_.peek(mc::PowerControl) & 1);
  }

  // Where the size code and organisation bit leave the map: DDR2 with bit 5 clear is the narrow
  // 64 MiB organisation whatever the code.
  uint64_t mappedBytes() const {
    uint32_t config = mc_.peek(mc::Config);
    if (ddr2_ && (config & mc::ConfigOrganisation) == 0) return MappedBytes[0];
    return MappedBytes[config & SizeCode];
  }

  void judge(MisfitVerdict& verdict, std::vector<std::string>* found) const {
    auto peek = [this](uint32_t offset) { return mc_.peek(offset); };
    JudgeWords(SharedWords, peek, verdict, found);
    if (ddr2_) {
      JudgeWords(Ddr2Pads, peek, verdict, found);
    } else {
      JudgeWords(Ddr3Pads, peek, verdict, found);
    }
    JudgeWord({mc::TimingA, All, words_.timingA, Misfit::Hard, "timing word A"}, mc_.peek(mc::TimingA), verdict, found);
    JudgeWord({mc::TimingB, 0xFFFFFF00, words_.timingB, Misfit::Hard, "timing word B"}, mc_.peek(mc::TimingB),
              verdict, found);
    JudgeWord({mc::ModeWord, All, words_.mode, Misfit::Hard, "mode register as last loaded"}, modeRegister_, verdict,
              found);
    JudgeWord({mc::ExtendedModeWord, All, words_.extendedMode, Misfit::Hard, "extended mode register as last loaded"},
              extendedModeRegister_, verdict, found);
    JudgeWord({PhaseWindow, All, keepsBit10_ ? 0x2312u : 0x23u, Misfit::Hard, "phase window"},
              mc_.peek(PhaseWindow), verdict, found);
    JudgeRefresh(mc_.peek(mc::Refresh), mc_.peek(mc::TimingB), (ddr2_ ? Ddr2RefreshCycle : Ddr3RefreshCycle)[fittedCode_],
                 verdict, found);
  }

  // A phase of the delay line, taken modulo its length: a window past the end wraps onto 0.
  double phaseChance(int phase) const {
    int n = lineLength();
    if (n <= 0) return eye_.phase.passChance(phase);
    int p = phase % n;
    return std::max(eye_.phase.passChance(p), eye_.phase.passChance(p + n));
  }
  double phaseBChance() const {
    int n = lineLength();
    int past = static_cast<int>(applied_ >> 8 & 0xFF) - static_cast<int>(applied_ & 0xFF);
    if (n > 0) past = ((past % n) + n) % n;
    return eye_.phaseB.passChance(past);
  }
  double offsetChance() const {
    if (!keepsBit10_) return 1.0;
    return eye_.phaseOffset.passChance(offsetField());
  }
  double groupChance() const {
    uint32_t control = mc_.peek(mc::DelayControl);
    return eye_.delayGroup[mc::DelayGroupOf(control)].passChance(static_cast<int>(mc::DelaySubSettingOf(control)));
  }
  // Delays by which bit b's window lies past its lane's: its skew and its deskew field.
  int bitShift(unsigned folded) const {
    int field = folded < 8 ? mc::DeskewField(mc_.peek(mc::DeskewLane0), folded)
                           : mc::DeskewField(mc_.peek(mc::DeskewLane1), folded - 8) + 1;
    return eye_.bitSkew[folded] + static_cast<int>(std::lround(field * 32.0 / 19.0));
  }

  uint8_t phaseStatus() {
    statusReads_++;
    uint8_t status = judgePhase();
    if (log_.probes.size() < Class20Log::Capacity) {
      log_.probes.push_back({static_cast<uint8_t>(applied_), status, offsetField(),
                             static_cast<uint8_t>(std::min(enables_, 255u))});
    } else {
      log_.dropped++;
    }
    return status;
  }
  uint8_t judgePhase() {
    if (!delayLineLocked()) return 0;
    int phase = static_cast<int>(applied_ & 0xFF);
    double chance = phaseChance(phase);
    if (chance <= 0.0 || !mc_.dice().chance(chance)) return mc::PhaseStatusFail;
    int n = lineLength();
    for (int e : eye_.exactPhases) {
      if (e % n == phase % n) return mc::PhaseStatusExact;
    }
    return mc::PhaseStatusPass;
  }
  uint8_t offsetField() const { return static_cast<uint8_t>(mc_.peek(mc::Interface) >> 8 & 31); }

  void delayControlWritten(uint32_t before, uint32_t value) {
    if ((before & mc::DelayControlApplyPhases) && !(value & mc::DelayControlApplyPhases)) {
      applied_ = mc_.peek(mc::DelayWord) & 0xFFFF;
    }
    bool start = (value & mc::DelayControlMeasureStart) && (value & mc::DelayControlMeasureEnable);
    if (start && !(before & mc::DelayControlMeasureStart)) {
      measuring_ = true;
      measurements_++;
      measureDoneAt_ = mc_.now() + MeasureNs;
      lastMeasured_ = measured_;
      uint32_t sample = value >> mc::DelayControlLaneShift & 15;
      measured_ = measurement(sample);
      if (log_.measurements.size() < Class20Log::Capacity) {
        log_.measurements.push_back({offsetField(), static_cast<uint8_t>(sample),
                                     static_cast<uint16_t>(sample <= 2 ? measured_ : measured_ >> 16)});
      } else {
        log_.dropped++;
      }
    } else if (!(value & mc::DelayControlMeasureStart)) {
      measuring_ = false;
    }
  }
  bool measurementDone() const { return measuring_ && !measurementStuck_ && mc_.now() >= measureDoneAt_; }
  uint32_t measurement(uint32_t sample) const {
    if (!keepsBit10_) return 0;
    uint32_t value = eye_.offsetMeasurement(offsetField());
    return sample <= 2 ? value : value << 16 | 0xFFFF;
  }

  void modeCommand(uint32_t value) {
    if ((value & 1) == 0) return;
    switch (value >> 1 & 3) {
      case 0:
        modeRegister_ = mc_.peek(mc::ModeWord);
        dllReset_ = (modeRegister_ & DllReset) != 0 || dllReset_;
        break;
      case 1:
        extendedModeRegister_ = mc_.peek(mc::ExtendedModeWord);
        break;
      default:
        break;  // the second and third extended mode registers hold nothing this memory checks
    }
  }

  const MemoryControllerConfig& fitted() const { return mc_.config(); }

  MemoryController& mc_;
  SystemControl& sc_;
  Class20Eye eye_;
  bool ddr2_;
  uint32_t selector_;
  MemoryWords words_;
  uint32_t clock_;
  bool narrow_;
  uint64_t fittedBytes_;
  uint32_t fittedCode_;
  bool keepsBit10_;
  bool measurementStuck_;

  unsigned enables_ = 0;
  uint32_t applied_ = 0;
  uint32_t modeRegister_ = UINT32_MAX;
  uint32_t extendedModeRegister_ = UINT32_MAX;
  bool dllReset_ = false;
  bool measuring_ = false;
  uint64_t measureDoneAt_ = 0;
  uint32_t measured_ = 0;
  uint32_t lastMeasured_ = 0;
  uint64_t statusReads_ = 0;
  uint64_t measurements_ = 0;
  Class20Log log_;
};

}  // namespace

const Class20Log* Class20LogOf(const DramTraining& training) {
  auto* model = dynamic_cast<const Class20Training*>(&training);
  return model ? &model->log() : nullptr;
}

std::unique_ptr<DramTraining> MakeClass20Training(const DramTrainingInputs& in) {
  return std::make_unique<Class20Training>(in);
}

}  // namespace board
