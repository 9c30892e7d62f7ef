#pragma once
// What a chip class's memory needs before it holds data, judged from the registers as they stand:
// whether the memory has been started, and for each of the 32 data bits how likely a transfer is
// to come through at the interface settings programmed now (1 inside the eye's solid part, 0
// outside it, between at a soft edge). The memory controller asks it once registers or interface change and
// keeps the verdict (MemoryController::dataPath()), which the test engine and the DRAM's validity
// layer read; neither knows anything about the classes.
//
// One model per class (early revisions, revision 0x20, revision 0x40), chosen by the chip's
// revision; each defines the registers that behave specially on its class (`install`). The
// revision-0x20 class grows its searches' registers (phase status, phase-offset measurement, lane
// settings, deskew fields, delay groups) in its own model on this interface.
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace board {

class MemoryController;
class SystemControl;
struct DramEye;

struct DataPathState {
  bool holdsData = false;
  // The memory holds what is written but nothing refreshes it (refresh off, or not yet handed to
  // the controller): stored data decays DramRetentionNs after it was last refreshed.
  bool decays = false;
  // Per data bit: 1 passes, 0 fails, in between passes by chance.
  std::array<float, 32> passChance{};
  // Bits that share one setting share one chance: a transfer at a soft edge fails or passes for
  // the whole group (a lane) at once. Group n by default holds bit n alone.
  std::array<uint8_t, 32> group = EachBitAlone();

  // The bits of `bits` share `chance` as one group.
  void setGroup(uint32_t bits, float chance);
  // Which bits fail this transfer: every bit without a chance, and a roll per group at soft edges.
  template <typename Dice>
  uint32_t roll(Dice&& passes) const {
    uint32_t failing = 0;
    uint32_t decided = 0, groupFails = 0;
    for (unsigned b = 0; b < 32; b++) {
      float chance = passChance[b];
      if (chance >= 1.0f) continue;
      if (chance <= 0.0f) {
        failing |= 1u << b;
        continue;
      }
      uint32_t g = 1u << group[b];
      if (!(decided & g)) {
        decided |= g;
        if (!passes(chance)) groupFails |= g;
      }
      if (groupFails & g) failing |= 1u << b;
    }
    return failing;
  }

  uint32_t failingBits() const;  // bits with no chance
  uint32_t softBits() const;     // bits that pass only sometimes
  static DataPathState AllPass();
  static DataPathState Stopped() { return DataPathState{}; }
  static std::array<uint8_t, 32> EachBitAlone() {
    std::array<uint8_t, 32> g{};
    for (unsigned b = 0; b < 32; b++) g[b] = static_cast<uint8_t>(b);
    return g;
  }
};

// Lane k of a class with byte lanes: data bits 8k..8k+7. Lanes of the folded 16-bit view
// (class 40 and class 20): lane 0 = bits 0-7 and 16-23, lane 1 = bits 8-15 and 24-31.
constexpr uint32_t ByteLaneBits(unsigned lane) { return 0xFFu << (8 * lane); }
constexpr uint32_t FoldedLaneBits(unsigned lane) { return 0x00FF00FFu << (8 * lane); }

// How long a cell keeps its charge without refresh: the window in which every row must be
// refreshed, which is what a part guarantees (board time).
constexpr uint64_t DramRetentionNs = 64000000;

enum class DramClass { None, Early, Class20, Class40 };
const char* DramClassName(DramClass c);  // "none", "early", "class20", "class40"
DramClass DramClassOf(uint8_t revision);

class DramTraining {
 public:
  static constexpr size_t MaxSettings = 8;

  virtual ~DramTraining() = default;
  // Defines the registers whose behaviour belongs to this class, over the common table.
  virtual void install(MemoryController& mc) { (void)mc; }
  virtual DataPathState dataPath() const = 0;
  // An interface start has completed (MC 0x60), with the interface running or not.
  virtual void interfaceStarted(bool running) { (void)running; }
  // The settings this class calibrates, by name, and their values now: what the plot of the
  // calibration sweeps puts on its axes. Empty where nothing is calibrated.
  virtual std::vector<std::string> settingNames() const { return {}; }
  virtual void settingValues(std::array<uint32_t, MaxSettings>& values) const { (void)values; }
  // The margin the controller reports at the settings now, where the class reports one; else -1;
  // and the setting (index into settingNames) whose margin it is.
  virtual int margin() const { return -1; }
  virtual int marginSetting() const { return -1; }
  // What the class adds to the report's `dram`: the memory fitted and the settings trained.
  virtual nlohmann::json reportFields() const { return nlohmann::json::object(); }
  // The cell a DRAM offset reaches through the controller's address map: the offset with the
  // lines cleared that the map does not drive (a size code smaller than the part) or that the
  // part's organisation leaves unused.
  uint64_t cellOffset(uint64_t offset) const { return offset & cellMask(); }
  virtual uint64_t cellMask() const { return ~uint64_t{0}; }
  // Whether the address map the size code sets up reaches the fitted part exactly: part of the
  // board's verdict, as a memory the controller maps smaller or larger than it is does not hold
  // what the BMC stores where it stores it.
  virtual bool addressMapFits() const { return true; }
  // What the controller finds wrong with its configuration for the fitted memory now, one line
  // each (for the report; not consulted on any access).
  virtual std::vector<std::string> findings() const { return {}; }
  // A warm chip: the state the BMC's own memory initialisation leaves, set up before the host
  // runs (registers preset, the memory started, its settings inside the eye).
  virtual void powerOnWarm(MemoryController& mc) { (void)mc; }
};

// What a class model is built on; it reads what the board fitted from mc->config().
struct DramTrainingInputs {
  MemoryController* mc = nullptr;
  SystemControl* sc = nullptr;
};

std::unique_ptr<DramTraining> MakeClass40Training(const DramTrainingInputs& in);
std::unique_ptr<DramTraining> MakeEarlyTraining(const DramTrainingInputs& in);
std::unique_ptr<DramTraining> MakeClass20Training(const DramTrainingInputs& in);
// Revisions 0x50 and above: no memory initialisation exists, the memory works from power-on.
std::unique_ptr<DramTraining> MakeSelfStartingMemory();
std::unique_ptr<DramTraining> MakeDramTraining(const DramTrainingInputs& in);

}  // namespace board
