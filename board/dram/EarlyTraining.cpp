// Early revisions (below 0x20). The memory's initialisation, as the model judges it:
//  - memory commands: MC 0x14 written with bit 0 set issues one; with bit 1 clear it loads MC 0x18
//    into the memory's mode register. Each command needs CommandNs to complete: a command issued,
//    or a start made, while the previous one is still completing is lost, and the memory then
//    stays unstarted until the next power-on;
//  - the memory starts when MC 0x24 bits 0-1 become 3 after at least one command; a later MC 0x24
//    without bits 0-1 both set stops it;
//  - the mode register: a load with the DLL-reset bit 8 must come first, and the last load must
//    be the fitted memory's word without it (0x031: burst 2, CAS latency 3); hard otherwise;
//  - refresh: MC 0x28 bit 0 on, else stored data decays; MC 0x28 bits 1-31, the refresh timing,
//    must be the fitted memory's (soft otherwise: a refresh now and then comes too late or
//    collides);
//  - the controller's words MC 0x04, 0x08, 0x0C, 0x10, 0x20, 0x2C and 0x30 must be the fitted
//    memory's, as whole words (its documentation gives them without fields): hard otherwise.
// Not modelled: MC 0x1C, MC 0x108, MC 0x120 as written, and the handshake registers. These chips
// have no size code: the memory maps as fitted.
//
// A chip fitted with memory that needs calibrating (`chip.early_calibration=1`) reports it: MC
// 0x120 reads 0x5061 once the memory has started, whatever was written; and each byte lane k (data
// bits 8k..8k+7) then needs byte k of MC 0x68 inside its eye. Without it MC 0x120 reads what was
// written and no delay matters.
#include "board/chip/ChipRegisterNames.h"
#include "board/dram/FittedConfiguration.h"
#include "board/dram/MemoryController.h"

namespace board {
namespace {

constexpr uint64_t CommandNs = 200000;
constexpr uint32_t NeedsCalibration = 0x5061;
constexpr uint32_t CommandIssue = 1u << 0;
constexpr uint32_t CommandNotModeLoad = 1u << 1;
constexpr uint32_t StartBits = 3;
constexpr uint32_t ModeRegisterWord = 0x18;
constexpr uint32_t DllReset = 1u << 8;
constexpr uint32_t FittedMode = 0x031;
constexpr uint32_t All = 0xFFFFFFFFu;

constexpr WordRule FittedWords[] = {
    {0x04, ~mc::ConfigStartDone, 0x00000089, Misfit::Hard, "memory organisation"},
    {0x08, All, 0x22331353, Misfit::Hard, "timing"},
    {0x0C, All, 0x0D07000B, Misfit::Hard, "timing"},
    {0x10, All, 0x11113333, Misfit::Hard, "timing"},
    {0x20, All, 0x00110350, Misfit::Hard, "controller configuration"},
    {0x28, ~1u, 0x1E0828F0, Misfit::Soft, "refresh timing"},
    {0x2C, All, 0x1F0F28FB, Misfit::Hard, "controller configuration"},
    {0x30, All, 0xFFFFFE01, Misfit::Hard, "controller configuration"},
};
// What the BMC's initialisation leaves outside the word table.
constexpr uint32_t WarmStarted = 3;
constexpr uint32_t WarmPhyControl = 0x4A21;
constexpr unsigned WarmCommands = 3;

class EarlyTraining : public DramTraining {
 public:
  explicit EarlyTraining(const DramTrainingInputs& in)
      : mc_(*in.mc), eye_(mc_.eye()), calibrates_(mc_.config().earlyCalibration) {}

  void install(MemoryController& mc) override {
    RegisterTable& t = mc.block().table();
    t.define(Register(mc::TimingB, "MC 0x14 memory command")
                .onWrite([this](uint32_t, uint32_t value) { commandWritten(value); }));
    t.define(Register(mc::InitControl, "MC 0x24 initialisation control")
                .onWrite([this](uint32_t before, uint32_t value) { initControlWritten(before, value); }));
    t.define(Register(mc::PhyControl, "MC 0x120 PHY control")
                .onRead([this](uint32_t held) { return calibrates_ && started_ ? NeedsCalibration : held; }));
  }

  DataPathState dataPath() const override {
    if (!started_) return DataPathState::Stopped();
    DataPathState state = DataPathState::AllPass();
    if (calibrates_) {
      uint32_t delays = mc_.peek(mc::DelayWord);
      for (unsigned lane = 0; lane < 4; lane++) {
        int delay = static_cast<int>(delays >> (8 * lane) & 0xFF);
        state.setGroup(ByteLaneBits(lane), static_cast<float>(eye_.earlyDelay[lane].passChance(delay)));
      }
    }
    MisfitVerdict verdict;
    judge(verdict, nullptr);
    ApplyMisfits(verdict, {ByteLaneBits(0), ByteLaneBits(1), ByteLaneBits(2), ByteLaneBits(3)}, state);
    return state;
  }

  std::vector<std::string> findings() const override {
    std::vector<std::string> found;
    if (!started_) found.push_back("MC 0x24: the memory has not started (or a command came too soon)");
    MisfitVerdict verdict;
    judge(verdict, &found);
    return found;
  }

  void powerOnWarm(MemoryController& mc) override {
    KeyedRegisterBlock& b = mc.block();
    for (const WordRule& r : FittedWords) b.preset(r.offset, r.expected);
    b.preset(mc::RefreshTiming, FittedWords[5].expected | mc::RefreshEnable);
    b.preset(mc::InitControl, WarmStarted);
    b.preset(ModeRegisterWord, FittedMode);
    b.preset(mc::PhyControl, WarmPhyControl);
    if (calibrates_) {
      uint32_t delays = 0;
      for (unsigned lane = 0; lane < 4; lane++) {
        const SettingEye& eye = eye_.earlyDelay[lane];
        int v = MiddleOfLongestRun(0, 255, [&](int d) { return eye.solid(d); });
        delays |= static_cast<uint32_t>(v < 0 ? 0 : v) << (8 * lane);
      }
      b.preset(mc::DelayWord, delays);
    }
    started_ = true;
    commands_ = WarmCommands;
    loadedMode_ = FittedMode;
    dllReset_ = true;
  }

  std::vector<std::string> settingNames() const override {
    if (!calibrates_) return {};
    return {"MC 0x68"};
  }
  void settingValues(std::array<uint32_t, MaxSettings>& values) const override {
    values[0] = mc_.peek(mc::DelayWord);
  }

 private:
  void judge(MisfitVerdict& verdict, std::vector<std::string>* found) const {
    JudgeWords(FittedWords, [this](uint32_t offset) { return mc_.peek(offset); }, verdict, found);
    if ((mc_.peek(mc::RefreshTiming) & mc::RefreshEnable) == 0) {
      Found(Misfit::Decays, "MC 0x28 bit 0: refresh is off", verdict, found);
    }
    if (!dllReset_) Found(Misfit::Hard, "the memory's DLL was never reset (a mode load with bit 8)", verdict, found);
    JudgeWord({ModeRegisterWord, All, FittedMode, Misfit::Hard, "mode register as last loaded"}, loadedMode_,
              verdict, found);
  }

  void commandWritten(uint32_t value) {
    if ((value & CommandIssue) == 0) return;
    if (mc_.now() < busyUntil_) lost_ = true;
    busyUntil_ = mc_.now() + CommandNs;
    commands_++;
    if ((value & CommandNotModeLoad) == 0) {
      loadedMode_ = mc_.peek(ModeRegisterWord);
      dllReset_ = dllReset_ || (loadedMode_ & DllReset) != 0;
    }
  }
  void initControlWritten(uint32_t before, uint32_t value) {
    if ((value & StartBits) != StartBits) {
      started_ = false;
      return;
    }
    if ((before & StartBits) == StartBits) return;
    if (mc_.now() < busyUntil_) lost_ = true;
    started_ = commands_ > 0 && !lost_;
  }

  MemoryController& mc_;
  const DramEye& eye_;
  bool calibrates_;
  bool started_ = false;
  bool lost_ = false;
  bool dllReset_ = false;
  uint32_t loadedMode_ = UINT32_MAX;
  unsigned commands_ = 0;
  uint64_t busyUntil_ = 0;
};

}  // namespace

std::unique_ptr<DramTraining> MakeEarlyTraining(const DramTrainingInputs& in) {
  return std::make_unique<EarlyTraining>(in);
}

}  // namespace board
