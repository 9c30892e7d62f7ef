// Revision-0x40 class. The memory holds data while the interface runs (a successful start through
// MC 0x60, not stopped since), refresh is on (MC 0x0C bit 0) and the memory clock in SC 0x20 is the
// one the fitted memory runs at (0x930023E0 with strap bit 23 set, 0x93002400 without). The memory
// fitted with strap bit 24 set (parameter set B) needs two interface settings inside the eye:
// MC 0x2CC, one byte per folded lane (bits 0-7 lane 0, bits 8-15 lane 1), and MC 0x2C0 bits 8-15
// for both lanes; a lane's pass chance is the product of the two. At set B the controller reports
// its margin per lane in MC 0x3D0 (bits 0-7 lane 0, bits 8-15 lane 1; 0 for a failing lane, and 0
// while the interface is stopped). The memory fitted with bit 24 clear needs no calibration.
#include <algorithm>
#include <cstdio>

#include "board/chip/ChipRegisterNames.h"
#include "board/dram/MemoryController.h"
#include "board/chip/SystemControl.h"

namespace board {
namespace {

constexpr uint32_t ClockWithChoice = 0x930023E0;
constexpr uint32_t ClockWithoutChoice = 0x93002400;

// The PHY and timing registers above MC 0x8C that this class's initialisation programs.
constexpr uint32_t PhyRegisters[] = {0x200, 0x204, 0x208, 0x20C, 0x210, 0x214, 0x218, 0x220,
                                     0x228, 0x230, 0x240, 0x244, 0x248, 0x24C, 0x290, 0x2A8,
                                     0x2B0, 0x2C4, 0x2C8, 0x2E0, 0x2E4, 0x2E8, 0x2EC, 0x2F0,
                                     0x2F4, 0x2F8};

class Class40Training : public DramTraining {
 public:
  explicit Class40Training(const DramTrainingInputs& in)
      : mc_(*in.mc), sc_(*in.sc), eye_(mc_.eye()), setB_((mc_.config().strap & sc::StrapParameterSetB) != 0),
        clock_((mc_.config().strap & sc::StrapClockChoice) ? ClockWithChoice : ClockWithoutChoice) {}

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

  DataPathState dataPath() const override {
    if (!mc_.interfaceRunning()) return DataPathState::Stopped();
    if ((mc_.peek(mc::Refresh) & mc::RefreshEnable) == 0) return DataPathState::Stopped();
    if (sc_.peek(sc::MemoryClock) != clock_) return DataPathState::Stopped();
    DataPathState state = DataPathState::AllPass();
    if (!setB_) return state;
    double clock = eye_.class40ClockDelay.passChance(clockDelay());
    for (unsigned lane = 0; lane < 2; lane++) {
      state.setGroup(FoldedLaneBits(lane),
                     static_cast<float>(clock * eye_.class40DataDelay[lane].passChance(dataDelay(lane))));
    }
    return state;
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
};

}  // namespace

std::unique_ptr<DramTraining> MakeClass40Training(const DramTrainingInputs& in) {
  return std::make_unique<Class40Training>(in);
}

}  // namespace board
