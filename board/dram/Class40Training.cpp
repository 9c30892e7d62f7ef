// Revision-0x40 class. Two memories may be fitted, picked by strap bit 24: the one the controller
// drives with parameter set A (bit 24 clear, no calibration) and the one of set B (bit 24 set),
// whose interface needs two settings trained. The model judges, from the registers:
//  - power-up and mode registers: an interface start (MC 0x60) that completes with MC 0x34 bit 0
//    (memory clock enable) set powers the memory up and loads its mode registers from MC 0x2C and
//    MC 0x30; until such a start the memory holds nothing, and the words it loaded must be those
//    of the fitted memory (hard otherwise);
//  - the memory runs while the interface runs (a successful start, not stopped since) at the
//    memory clock of the strap in SC 0x20 (0x930023E0 with bit 23, else 0x93002400);
//  - the controller's words (MC 0x04 bits 2-9, MC 0x08, 0x10, 0x14 bits 8-31, 0x18, 0x20, 0x24,
//    0x40-0x50, 0x200-0x24C, 0x290, 0x2A8, 0x2B0, 0x2E0-0x2F8, and MC 0x2C0 bits 0-7 with bits
//    8-15 under set A; MC 0x2C4 and 0x2C8 under set B) must be the fitted memory's, as whole
//    words (its documentation gives them without fields): any other value fails every read;
//  - refresh: MC 0x0C bit 0 on, its interval (bits 8-15) at most 0x5C, and the start-up step done
//    (MC 0x04 bit 12, acknowledged in bit 19): only then does the controller refresh the memory on
//    its own; otherwise stored data decays;
//  - MC 0x14 bits 0-7, the refresh cycle time, at least the fitted size's (set A 0x2F, 0x45, 0x71,
//    0x99 for up to 128 MiB, 256 MiB, 512 MiB, 1 GiB and more; set B 0x45, 0x45, 0x71, 0x99);
//    shorter, the next command cuts each refresh short and the rows are not restored (decays);
//  - the size code (MC 0x04 bits 0-1) maps 128 MiB, 256 MiB, 512 MiB or 2 GiB: a map smaller than
//    the fitted memory leaves its upper part unreachable (addresses alias onto the lower part),
//    a larger one lets writes past the memory's end alias onto lower addresses; either way the
//    board's verdict is untrained.
// With set B each folded lane (0: data bits 0-7 and 16-23, 1: bits 8-15 and 24-31) also needs its
// MC 0x2CC byte (bits 0-7 lane 0, 8-15 lane 1) and MC 0x2C0 bits 8-15 inside the eye; a lane's
// pass chance is the product of the two. MC 0x3D0 reports the margin per lane (bits 0-7 lane 0,
// bits 8-15 lane 1; 0 for a failing lane, and 0 while the interface is stopped).
// Not modelled: MC 0x1C, MC 0x38 (the controller's clients), MC 0x120, MC 0x34 beyond bit 0, SC
// 0x08, SC 0x0C and SC 0x40 (clocks and handshakes of other blocks).
#include <algorithm>
#include <cstdio>

#include "board/chip/ChipRegisterNames.h"
#include "board/chip/SystemControl.h"
#include "board/dram/FittedConfiguration.h"
#include "board/dram/MemoryController.h"

namespace board {
namespace {

constexpr uint32_t ClockWithChoice = 0x930023E0;
constexpr uint32_t ClockWithoutChoice = 0x93002400;
constexpr uint32_t MemoryClockEnable = 1u << 0;
constexpr uint32_t SizeCode = 3;

// What the BMC's initialisation leaves in the registers outside the word tables.
constexpr uint32_t WarmRefresh = 0x42AA5C81;
constexpr uint32_t WarmPower = 0x0001AF93;
constexpr uint32_t WarmConfigDone = 1u << 10;
constexpr uint32_t WarmInterface = 6;

constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr uint64_t MappedBytes[4] = {128 * MiB, 256 * MiB, 512 * MiB, 2048 * MiB};

// The PHY and timing registers above MC 0x8C that this class's initialisation programs.
constexpr uint32_t PhyRegisters[] = {0x200, 0x204, 0x208, 0x20C, 0x210, 0x214, 0x218, 0x220,
                                     0x228, 0x230, 0x240, 0x244, 0x248, 0x24C, 0x290, 0x2A8,
                                     0x2B0, 0x2C4, 0x2C8, 0x2E0, 0x2E4, 0x2E8, 0x2EC, 0x2F0,
                                     0x2F4, 0x2F8};

constexpr uint32_t All = 0xFFFFFFFFu;

// The words both memories share: pads, arbitration and PHY defaults.
constexpr WordRule SharedWords[] = {
    {0x08, All, 0x2003000F, Misfit::Hard, "controller configuration"},
    {0x40, All, 0x88448844, Misfit::Hard, "pad setting"},
    {0x44, All, 0x24422288, Misfit::Hard, "pad setting"},
    {0x48, All, 0x22222222, Misfit::Hard, "pad setting"},
    {0x4C, All, 0x22222222, Misfit::Hard, "pad setting"},
    {0x50, All, 0x80000000, Misfit::Hard, "pad setting"},
    {0x208, All, 0, Misfit::Hard, "PHY setting"},
    {0x20C, All, 0x55E00B0B, Misfit::Hard, "PHY setting"},
    {0x210, All, 0x20000000, Misfit::Hard, "PHY setting"},
    {0x214, All, 0x00000024, Misfit::Hard, "PHY setting"},
    {0x218, All, 0, Misfit::Hard, "PHY setting"},
    {0x220, All, 0, Misfit::Hard, "PHY setting"},
    {0x228, All, 0, Misfit::Hard, "PHY setting"},
    {0x230, All, 0, Misfit::Hard, "PHY setting"},
    {0x240, All, 0x86000000, Misfit::Hard, "PHY setting"},
    {0x244, All, 0x00008600, Misfit::Hard, "PHY setting"},
    {0x248, All, 0x80000000, Misfit::Hard, "PHY setting"},
    {0x24C, All, 0x80808080, Misfit::Hard, "PHY setting"},
    {0x290, All, 0x00100008, Misfit::Hard, "PHY setting"},
    {0x2A8, All, 0, Misfit::Hard, "PHY setting"},
    {0x2B0, All, 0, Misfit::Hard, "PHY setting"},
    {0x2E4, All, 0x0E0000A0, Misfit::Hard, "PHY timing"},
    {0x2F8, All, 0x0E400A00, Misfit::Hard, "PHY timing"},
};

// The memory of parameter set A.
constexpr WordRule SetAWords[] = {
    {0x04, 0x3FC, 0x300, Misfit::Hard, "memory type and organisation"},
    {0x10, All, 0x64604D38, Misfit::Hard, "timing"},
    {0x14, 0xFFFFFF00, 0x29690500, Misfit::Hard, "timing"},
    {0x18, All, 0x00000300, Misfit::Hard, "timing"},
    {0x20, All, 0, Misfit::Hard, "timing"},
    {0x24, All, 0, Misfit::Hard, "timing"},
    {0x200, All, 0x02492AAE, Misfit::Hard, "PHY setting"},
    {0x204, All, 0x00001001, Misfit::Hard, "PHY setting"},
    {0x2C0, All, 0x00000006, Misfit::Hard, "clock delay"},
    {0x2E0, All, 0x02001300, Misfit::Hard, "PHY timing"},
    {0x2E8, All, 0x000E001B, Misfit::Hard, "PHY timing"},
    {0x2EC, All, 0x35B8C105, Misfit::Hard, "PHY timing"},
    {0x2F0, All, 0x08090408, Misfit::Hard, "PHY timing"},
    {0x2F4, All, 0x9B000800, Misfit::Hard, "PHY timing"},
};

// The memory of parameter set B: MC 0x2C0 bits 8-15 and MC 0x2CC are trained against the eye.
constexpr WordRule SetBWords[] = {
    {0x04, 0x3FC, 0x310, Misfit::Hard, "memory type and organisation"},
    {0x10, All, 0x63604E37, Misfit::Hard, "timing"},
    {0x14, 0xFFFFFF00, 0xE97AFA00, Misfit::Hard, "timing"},
    {0x18, All, 0x00019000, Misfit::Hard, "timing"},
    {0x20, All, 0x08000000, Misfit::Hard, "timing"},
    {0x24, All, 0x00000400, Misfit::Hard, "timing"},
    {0x200, All, 0x42492AAE, Misfit::Hard, "PHY setting"},
    {0x204, All, 0x09002000, Misfit::Hard, "PHY setting"},
    {0x2C0, 0xFFFF00FF, 0x00000006, Misfit::Hard, "clock delay control"},
    {0x2C4, All, 0x3C183C3C, Misfit::Hard, "PHY setting"},
    {0x2C8, All, 0x00631E0E, Misfit::Hard, "PHY setting"},
    {0x2E0, All, 0x03002900, Misfit::Hard, "PHY timing"},
    {0x2E8, All, 0x000E001C, Misfit::Hard, "PHY timing"},
    {0x2EC, All, 0x35B8C106, Misfit::Hard, "PHY timing"},
    {0x2F0, All, 0x08080607, Misfit::Hard, "PHY timing"},
    {0x2F4, All, 0x9B000900, Misfit::Hard, "PHY timing"},
};

// The mode registers each memory runs with (MC 0x2C as loaded, DLL-reset bit 8 included; MC 0x30)
// and its refresh cycle time by size code.
struct MemoryPart {
  uint32_t mode, extendedMode;
  uint8_t refreshCycle[4];
};
constexpr MemoryPart SetAPart = {0x02181F70, 0x00000040, {0x2F, 0x45, 0x71, 0x99}};
constexpr MemoryPart SetBPart = {0x00000510, 0x00000101, {0x45, 0x45, 0x71, 0x99}};

uint32_t FittedCode(uint64_t bytes) {
  for (uint32_t code = 0; code < 3; code++) {
    if (bytes <= MappedBytes[code]) return code;
  }
  return 3;
}

class Class40Training : public DramTraining {
 public:
  explicit Class40Training(const DramTrainingInputs& in)
      : mc_(*in.mc), sc_(*in.sc), eye_(mc_.eye()), setB_((mc_.config().strap & sc::StrapParameterSetB) != 0),
        clock_((mc_.config().strap & sc::StrapClockChoice) ? ClockWithChoice : ClockWithoutChoice),
        part_(setB_ ? SetBPart : SetAPart), fittedBytes_(mc_.config().dramBytes),
        fittedCode_(FittedCode(fittedBytes_)) {}

  void install(MemoryController& mc) override {
    RegisterTable& t = mc.block().table();
    for (uint32_t offset : PhyRegisters) {
      char name[16];
      std::snprintf(name, sizeof name, "MC 0x%03X", offset);
      t.define(Register(offset, name));
    }
    t.define(Register(mc::ClockDelay, "MC 0x2C0 clock delay"));
    t.define(Register(mc::DataDelay, "MC 0x2CC data delay"));
    t.define(Register(mc::ReadMargin, "MC 0x3D0 read margin").readOnly()
                .onRead([this](uint32_t) { return marginRegister(); }));
  }

  void interfaceStarted(bool running) override {
    if (!running || (mc_.peek(mc::PowerControl) & MemoryClockEnable) == 0) return;
    poweredUp_ = true;
    loadedMode_ = mc_.peek(mc::ModeWord);
    loadedExtendedMode_ = mc_.peek(mc::ExtendedModeWord);
  }

  DataPathState dataPath() const override {
    if (!mc_.interfaceRunning() || !poweredUp_) return DataPathState::Stopped();
    if (sc_.peek(sc::MemoryClock) != clock_) return DataPathState::Stopped();
    DataPathState state = DataPathState::AllPass();
    if (setB_) {
      double clock = eye_.class40ClockDelay.passChance(clockDelay());
      for (unsigned lane = 0; lane < 2; lane++) {
        state.setGroup(FoldedLaneBits(lane),
                       static_cast<float>(clock * eye_.class40DataDelay[lane].passChance(dataDelay(lane))));
      }
    }
    MisfitVerdict verdict;
    judge(verdict, nullptr);
    ApplyMisfits(verdict, {FoldedLaneBits(0), FoldedLaneBits(1)}, state);
    return state;
  }

  std::vector<std::string> findings() const override {
    std::vector<std::string> found;
    MisfitVerdict verdict;
    if (!poweredUp_) found.push_back("the memory was never powered up (no interface start with MC 0x34 bit 0)");
    if (sc_.peek(sc::MemoryClock) != clock_) found.push_back("SC 0x20 is not the fitted memory's clock");
    judge(verdict, &found);
    if (!addressMapFits()) found.push_back(sizeCodeFinding());
    return found;
  }

  bool addressMapFits() const override { return sizeCode() == fittedCode_; }
  uint64_t cellMask() const override {
    uint64_t mapped = MappedBytes[sizeCode()];
    return mapped < fittedBytes_ ? mapped - 1 : ~uint64_t{0};
  }

  void powerOnWarm(MemoryController& mc) override {
    KeyedRegisterBlock& b = mc.block();
    for (const WordRule& r : SharedWords) b.preset(r.offset, r.expected);
    if (setB_) {
      for (const WordRule& r : SetBWords) b.preset(r.offset, r.expected);
    } else {
      for (const WordRule& r : SetAWords) b.preset(r.offset, r.expected);
    }
    b.preset(mc::Config, (setB_ ? 0x310u : 0x300u) | WarmConfigDone | fittedCode_);
    b.preset(mc::TimingB, (setB_ ? 0xE97AFA00u : 0x29690500u) | part_.refreshCycle[fittedCode_]);
    b.preset(mc::Refresh, WarmRefresh);
    b.preset(mc::PowerControl, WarmPower);
    b.preset(mc::ModeWord, part_.mode);
    b.preset(mc::ExtendedModeWord, part_.extendedMode);
    b.preset(mc::Interface, WarmInterface);
    if (setB_) {
      int clock = MiddleOfLongestRun(0, 255, [&](int v) { return eye_.class40ClockDelay.solid(v); });
      b.preset(mc::ClockDelay, static_cast<uint32_t>(std::max(clock, 0)) << 8 | 6);
      uint32_t data = 0;
      for (unsigned lane = 0; lane < 2; lane++) {
        const SettingEye& eye = eye_.class40DataDelay[lane];
        int v = MiddleOfLongestRun(0, 255, [&](int d) { return eye.solid(d); });
        data |= static_cast<uint32_t>(std::max(v, 0)) << (8 * lane);
      }
      b.preset(mc::DataDelay, data);
    }
    sc_.block().preset(sc::MemoryClock, clock_);
    interfaceStarted(true);
  }

  std::vector<std::string> settingNames() const override {
    if (!setB_) return {};
    return {"MC 0x2CC", "MC 0x2C0 bits 8-15"};
  }
  void settingValues(std::array<uint32_t, MaxSettings>& values) const override {
    values[0] = mc_.peek(mc::DataDelay) & 0xFFFF;
    values[1] = clockDelay();
  }
  int marginSetting() const override { return setB_ ? 0 : -1; }
  int margin() const override {
    if (!setB_) return -1;
    uint32_t r = marginRegister();
    return static_cast<int>(std::min(r & 0xFF, r >> 8));
  }

 private:
  int dataDelay(unsigned lane) const { return static_cast<int>(mc_.peek(mc::DataDelay) >> (8 * lane) & 0xFF); }
  int clockDelay() const { return static_cast<int>(mc_.peek(mc::ClockDelay) >> 8 & 0xFF); }
  uint32_t sizeCode() const { return mc_.peek(mc::Config) & SizeCode; }

  void judge(MisfitVerdict& verdict, std::vector<std::string>* found) const {
    auto peek = [this](uint32_t offset) { return mc_.peek(offset); };
    JudgeWords(SharedWords, peek, verdict, found);
    if (setB_) {
      JudgeWords(SetBWords, peek, verdict, found);
    } else {
      JudgeWords(SetAWords, peek, verdict, found);
    }
    if (poweredUp_) {
      JudgeWord({mc::ModeWord, All, part_.mode, Misfit::Hard, "mode register as loaded at power-up"},
                loadedMode_, verdict, found);
      JudgeWord({mc::ExtendedModeWord, All, part_.extendedMode, Misfit::Hard,
                 "extended mode register as loaded at power-up"},
                loadedExtendedMode_, verdict, found);
    }
    JudgeRefresh(mc_.peek(mc::Refresh), mc_.peek(mc::TimingB), part_.refreshCycle[fittedCode_], verdict, found);
    if (!mc_.startDone()) {
      Found(Misfit::Decays, "MC 0x04 bit 19: the start-up step has not run, the controller does not refresh yet",
            verdict, found);
    }
  }

  std::string sizeCodeFinding() const {
    char text[120];
    std::snprintf(text, sizeof text, "MC 0x04 bits 0-1: size code %u maps %llu MiB, the fitted memory is %llu MiB",
                  sizeCode(), static_cast<unsigned long long>(MappedBytes[sizeCode()] >> 20),
                  static_cast<unsigned long long>(fittedBytes_ >> 20));
    return text;
  }

  uint32_t marginRegister() const {
    if (!setB_ || !mc_.interfaceRunning()) return 0;
    uint32_t value = 0;
    for (unsigned lane = 0; lane < 2; lane++) {
      const SettingEye& eye = eye_.class40DataDelay[lane];
      int v = dataDelay(lane);
      uint32_t m = eye.passChance(v) > 0 ? static_cast<uint32_t>(std::clamp(eye.margin(v), 0, 255)) : 0;
      value |= m << (8 * lane);
    }
    return value;
  }

  MemoryController& mc_;
  SystemControl& sc_;
  const DramEye& eye_;
  bool setB_;
  uint32_t clock_;
  MemoryPart part_;
  uint64_t fittedBytes_;
  uint32_t fittedCode_;
  bool poweredUp_ = false;
  uint32_t loadedMode_ = 0;
  uint32_t loadedExtendedMode_ = 0;
};

}  // namespace

std::unique_ptr<DramTraining> MakeClass40Training(const DramTrainingInputs& in) {
  return std::make_unique<Class40Training>(in);
}

}  // namespace board
