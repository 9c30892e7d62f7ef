#include <algorithm>
#include <memory>

#include "board/Assembly.h"
#include "board/VirtualBoard.h"
#include "board/chip/GraphicsChip.h"
#include "board/pci/AspeedTopology.h"

namespace board {

void AssembleGraphics(VirtualBoard& board) {
  const BoardSettings& settings = board.settings();
  GraphicsChipConfig config;
  // The PCI topology has refused revisions above 0xFF already.
  config.revision = static_cast<uint8_t>(settings.getUint("chip.revision"));
  config.memoryRunning = settings.getBool("chip.memory_running");
  config.dramMegabytes = static_cast<uint32_t>(settings.getUint("chip.dram_mb"));
  config.vgaEnabled = settings.getBool("chip.vga_enabled");
  uint64_t strap = settings.getUint("chip.strap");
  if (strap > 0xFFFFFFFFu) throw SettingsError("setting chip.strap: more than 32 bits");
  config.strap = static_cast<uint32_t>(strap);
  config.earlyCalibration = settings.getBool("chip.early_calibration");
  uint64_t mc7c = settings.getUint("chip.mc7c_power_on");
  if (mc7c > 0xFFFFFFFFu) throw SettingsError("setting chip.mc7c_power_on: more than 32 bits");
  config.testPatternPowerOn = static_cast<uint32_t>(mc7c);
  config.keepsConfigBit10 = settings.getBool("chip.keeps_mc04_bit10");
  std::string fault = settings.get("chip.fault");
  config.ignoreKeys = fault == "keys";
  config.measurementStuck = fault == "measure-stuck";
  config.engineFault = fault == "engine-stuck"   ? EngineFault::Stuck
                       : fault == "engine-fails" ? EngineFault::Fails
                                                 : EngineFault::None;
  uint64_t failures = settings.getUint("dram.interface_failures");
  config.interfaceFailures = static_cast<uint32_t>(std::min<uint64_t>(failures, 0xFFFFFFFFu));
  config.seed = settings.getUint("dram.seed");
  try {
    config.eye = DramEye::FromSeed(config.seed);
    if (settings.has("dram.eye")) {
      config.eye = DramEye::FromFile(settings.get("dram.eye"), config.eye);
    }
  } catch (const EyeError& e) {
    throw SettingsError(std::string("setting dram.eye: ") + e.what());
  }
  config.clock = &board.clock();
  GraphicsChip* chip = board.addComponent(std::make_unique<GraphicsChip>(config));
  if (auto* topology = board.component<AspeedTopology>()) topology->graphics->setDecodeTarget(chip);
}

}  // namespace board
