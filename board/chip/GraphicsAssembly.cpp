/*
 * Turns the chip, DRAM and fault settings into one GraphicsChipConfig, builds the graphics chip
 * from it and gives the board ownership of it as a component. The board's constructor runs this
 * after the PCI topology step, so that the topology can be found and pointed at the new chip. A
 * setting refused here throws SettingsError before the chip exists.
 */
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
  config.memory.revision = static_cast<uint8_t>(settings.getUint("chip.revision"));
  config.memory.memoryRunning = settings.getBool("chip.memory_running");
  config.memory.dramBytes = settings.getUint("chip.dram_mb") << 20;
  config.vgaEnabled = settings.getBool("chip.vga_enabled");
  // Checked at 64 bits before the cast, which would turn 0x100000000 into 0.
  uint64_t strap = settings.getUint("chip.strap");
  if (strap > 0xFFFFFFFFu) throw SettingsError("setting chip.strap: more than 32 bits");
  config.memory.strap = static_cast<uint32_t>(strap);
  config.memory.earlyCalibration = settings.getBool("chip.early_calibration");
  uint64_t mc7c = settings.getUint("chip.mc7c_power_on");
  if (mc7c > 0xFFFFFFFFu) throw SettingsError("setting chip.mc7c_power_on: more than 32 bits");
  config.memory.testPatternPowerOn = static_cast<uint32_t>(mc7c);
  config.memory.keepsConfigBit10 = settings.getBool("chip.keeps_mc04_bit10");
  // One word selects the fault, so at most one of those below is on.
  std::string fault = settings.get("chip.fault");
  config.memory.ignoreKeys = fault == "keys";
  config.memory.measurementStuck = fault == "measure-stuck";
  config.neverReady = fault == "never-ready";
  config.memory.engineFault = fault == "engine-stuck"   ? EngineFault::Stuck
                       : fault == "engine-fails" ? EngineFault::Fails
                                                 : EngineFault::None;
  uint64_t failures = settings.getUint("dram.interface_failures");
  // Capped rather than refused: 4294967296 becomes 4294967295, where a bare cast would give 0.
  config.memory.interfaceFailures = static_cast<uint32_t>(std::min<uint64_t>(failures, 0xFFFFFFFFu));
  config.memory.seed = settings.getUint("dram.seed");
  try {
    // Order matters: the seed's eye is shaped first, and the file is then read with that result as
    // its second argument.
    config.memory.eye = DramEye::FromSeed(config.memory.seed);
    ApplyEyeShape(EyeShapeOf(settings), config.memory.eye, config.memory.seed);
    if (settings.has("dram.eye")) {
      config.memory.eye = DramEye::FromFile(settings.get("dram.eye"), config.memory.eye);
    }
  } catch (const EyeError& e) {
    throw SettingsError(std::string("setting dram.eye: ") + e.what());
  }
  // The chip keeps using the board's clock, which outlives it because components_ is declared
  // later and destroyed first.
  config.clock = &board.clock();
  GraphicsChip* chip = board.addComponent(std::make_unique<GraphicsChip>(config));
  if (auto* topology = board.component<AspeedTopology>()) topology->graphics->setDecodeTarget(chip);
}

}  // namespace board
