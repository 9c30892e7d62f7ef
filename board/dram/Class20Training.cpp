// Revision-0x20 class: DDR2 (strap bit 24 set) or DDR3 (clear) memory, with the timing selector
// s in strap bits 25-26, behind a controller whose delay line, lane settings, deskew fields and
// delay groups must be trained against the eye (Class20Eye).
//
// The memory holds data once all of these stand:
//  - SC 0x20 holds the memory clock the fitted memory runs at: 0x01D0 when MC 0x7C powered on with
//    0x02 in bits 24-31 (`chip.mc7c_power_on`) and strap bit 23 is set, otherwise 0x03F1;
//  - MC 0x10 holds the timing word A of the fitted type, and MC 0x14 bits 8-31 its timing word B
//    for s (the low byte is the size byte, which the memory does not check);
//  - the memory's mode registers hold the words of its type and s: a mode command (MC 0x28 with
//    bit 0 set) loads MC 0x2C into the mode register (bits 1-2 = 0) or MC 0x30 into the extended
//    one (bits 1-2 = 1); a load with bit 8 set (DLL reset) must have come before the last load;
//  - the delay line runs: MC 0x64 bits 18-19 both set and N (bits 0-7) not 0, and it has locked:
//    it locks at the eye's n-th enable (bits 18-19 becoming both set), the first by default;
//  - MC 0x34 bit 0 (memory clock enable) and MC 0x0C bit 0 (refresh) are set.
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
// DDR2 of 64 MiB or less is organised so that it needs size code 0: while MC 0x04 bit 5 (the wider
// organisation) is set, it ignores DRAM address bit 13, so 0x40002000 reaches 0x40000000.
#include "board/dram/Class20Training.h"

#include <algorithm>
#include <cmath>

#include "board/chip/ChipRegisterNames.h"
#include "board/dram/Class20Eye.h"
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

// What the memory fitted needs, from its type and the timing selector.
struct MemoryWords {
  uint32_t timingA, timingB, mode, extendedMode;
};

MemoryWords WordsFor(bool ddr2, uint32_t s) {
  if (ddr2) return {0x33302714, 0xCC00B03Fu | (0x11u * (s + 1)) << 16, 0xC03u | (s | 4) << 4, 0x40};
  return {0x33302825, 0xCC00963Fu | (s + 2) << 16 | ((s & 2) + 6) << 19,
          0x04001600u | (s + 1) << 4 | (s & 2) << 18, 0x00};
}

class Class20Training : public DramTraining {
 public:
  explicit Class20Training(const DramTrainingInputs& in)
      : mc_(*in.mc), sc_(*in.sc), eye_(Class20Eye::Of(mc_.eye(), fitted().seed)),
        ddr2_((fitted().strap & sc::StrapParameterSetB) != 0),
        selector_(fitted().strap >> sc::StrapTimingShift & 3),
        words_(WordsFor(ddr2_, selector_)),
        clock_((fitted().testPatternPowerOn >> 24) == ClockChoiceValue && (fitted().strap & sc::StrapClockChoice)
                   ? ClockWithChoice : ClockWithoutChoice),
        narrow_(ddr2_ && fitted().dramBytes <= NarrowDdr2Bytes),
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
    if (narrow_ && (mc_.peek(mc::Config) & mc::ConfigOrganisation)) return ~uint64_t{Ddr2ColumnLine};
    return ~uint64_t{0};
  }

 private:
  int lineLength() const { return static_cast<int>(mc_.peek(mc::DelayLine) & DelayLineLength); }
  bool delayLineLocked() const {
    return (mc_.peek(mc::DelayLine) & DelayLineEnable) == DelayLineEnable && lineLength() > 0 &&
           enables_ >= eye_.locksAtEnable;
  }
  bool memoryStarted() const {
    return sc_.peek(sc::MemoryClock) == clock_ && mc_.peek(mc::TimingA) == words_.timingA &&
           (mc_.peek(mc::TimingB) >> 8) == (words_.timingB >> 8) && dllReset_ &&
           modeRegister_ == words_.mode && extendedModeRegister_ == words_.extendedMode &&
           delayLineLocked() && (mc_.peek(mc::PowerControl) & 1) && (mc_.peek(mc::Refresh) & mc::RefreshEnable);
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
