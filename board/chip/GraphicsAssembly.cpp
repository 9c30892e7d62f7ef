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
  GraphicsChip* chip = board.addComponent(std::make_unique<GraphicsChip>(config));
  if (auto* topology = board.component<AspeedTopology>()) topology->graphics->setDecodeTarget(chip);
}

}  // namespace board
