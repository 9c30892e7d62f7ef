#pragma once
// The shipped PE32 image on the virtual board: its PEIM file programmed into the board's flash,
// the image executing in place there under the IA-32 emulator, its services and PPIs reached
// through the PI bridge, its device accesses through the provider hooks and device space. It
// replaces the linked-in module as the board's entry point; everything else about the board
// (settings, actions, report, screen, trace) is the same.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/VirtualBoard.h"
#include "board/emulator/GuestCpu.h"
#include "board/emulator/LinkMap.h"

namespace board {

class PiBridge;
class ProviderHooks;

struct ImageBootConfig {
  std::string path;                  // for the report
  std::vector<uint8_t> peimFile;     // the PEIM FFS file, its image rebased for fileAddress
  uint32_t fileAddress = 0;
  std::optional<LinkMap> map;
  std::string mapPath;
  uint32_t stackBytes = 0;
  uint64_t instructionBudget = 0;
};

class ImageEmulator : public BoardComponent {
 public:
  // Where the PEIM file sits: flash below the windows the module searches for volumes.
  static constexpr uint32_t DefaultFileAddress = 0xFF010000u;
  static constexpr uint32_t DefaultStackBytes = 32 * 1024;
  static constexpr uint64_t DefaultInstructionBudget = 20'000'000'000ull;

  ImageEmulator(VirtualBoard& board, ImageBootConfig config);
  ~ImageEmulator() override;

  // Instructions from now on count to `name` (the tool names its actions this way).
  void enterPhase(const std::string& name);
  std::optional<uint32_t> symbol(const std::string& name) const;
  uint64_t call(uint32_t function, const std::vector<GuestArg>& args) { return cpu_->call(function, args); }
  const std::optional<GuestFault>& fault() const { return cpu_->fault(); }
  GuestCpu& cpu() { return *cpu_; }
  // The report's image section.
  nlohmann::json report();

 private:
  static void OnPhaseMark(uc_engine* uc, uint64_t address, uint32_t size, void* user);
  void markPhases();

  VirtualBoard& board_;
  ImageBootConfig config_;
  GuestImage image_;
  std::unique_ptr<GuestCpu> cpu_;
  std::unique_ptr<PiBridge> bridge_;
  std::unique_ptr<ProviderHooks> hooks_;
  std::vector<std::pair<std::string, uint64_t>> phases_;
  size_t phase_ = 0;
  uint64_t phaseStart_ = 0;
  bool inEntry_ = false;
  struct Mark {
    ImageEmulator* owner;
    std::string name;
  };
  std::vector<std::unique_ptr<Mark>> marks_;
};

}  // namespace board
