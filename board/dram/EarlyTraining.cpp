// Early revisions (below 0x20). The memory starts when MC 0x24 bits 0-1 become 3 after at least one
// memory command (MC 0x14 written with bit 0 set) and once every command has had CommandNs to
// complete: a command issued, or a start made, while the previous command is still completing is
// lost, and the memory then stays unstarted until the next power-on. It holds data while started
// and refresh is on (MC 0x28 bit 0); a later MC 0x24 without bits 0-1 both set stops it.
//
// A chip fitted with memory that needs calibrating (`chip.early_calibration=1`) reports it: MC
// 0x120 reads 0x5061 once the memory has started, whatever was written; and each byte lane k (data
// bits 8k..8k+7) then needs byte k of MC 0x68 inside its eye. Without it MC 0x120 reads what was
// written and no delay matters.
#include "board/chip/ChipRegisterNames.h"
#include "board/dram/MemoryController.h"

namespace board {
namespace {

constexpr uint64_t CommandNs = 200000;
constexpr uint32_t NeedsCalibration = 0x5061;
constexpr uint32_t CommandIssue = 1u << 0;
constexpr uint32_t StartBits = 3;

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
    if (!started_ || (mc_.peek(mc::RefreshTiming) & 1) == 0) return DataPathState::Stopped();
    DataPathState state = DataPathState::AllPass();
    if (!calibrates_) return state;
    uint32_t delays = mc_.peek(mc::DelayWord);
    for (unsigned lane = 0; lane < 4; lane++) {
      int delay = static_cast<int>(delays >> (8 * lane) & 0xFF);
      state.setGroup(ByteLaneBits(lane), static_cast<float>(eye_.earlyDelay[lane].passChance(delay)));
    }
    return state;
  }

  std::vector<std::string> settingNames() const override {
    if (!calibrates_) return {};
    return {"MC 0x68"};
  }
  void settingValues(std::array<uint32_t, MaxSettings>& values) const override {
    values[0] = mc_.peek(mc::DelayWord);
  }

 private:
  void commandWritten(uint32_t value) {
    if ((value & CommandIssue) == 0) return;
    if (mc_.now() < busyUntil_) lost_ = true;
    busyUntil_ = mc_.now() + CommandNs;
    commands_++;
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
  unsigned commands_ = 0;
  uint64_t busyUntil_ = 0;
};

}  // namespace

std::unique_ptr<DramTraining> MakeEarlyTraining(const DramTrainingInputs& in) {
  return std::make_unique<EarlyTraining>(in);
}

}  // namespace board
