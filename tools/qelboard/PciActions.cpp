/*
 * Applies a PCI event to the booted board and then records where the graphics device answers, so
 * the entry shows the effect of the event.
 */
#include "board/pci/AspeedTopology.h"
#include "tools/qelboard/BootActions.h"

namespace qelboard {

// --event NAME: something another part of the platform does to the PCI path after the boot.
bool RunPciAction(board::VirtualBoard& board, const Action& action, nlohmann::json& entry) {
  // False leaves both board and entry untouched; an event that was carried out returns true.
  if (action.kind != "event") return false;
  auto* topology = board.component<board::AspeedTopology>();
  if (!topology) throw ActionError("--event: this board has no PCI path to the graphics device");
  if (action.argument == "bus-reset") {
    topology->busReset();
  } else if (action.argument == "renumber") {
    topology->renumber();
  } else {
    throw ActionError("--event: unknown event '" + board::Excerpt(action.argument) +
                      "' (known: bus-reset, renumber)");
  }
  board::PciLocation found{};
  // Asked after the event, since both events can change the answer. A null pointer becomes JSON
  // null.
  const board::PciLocation* at = topology->answersAt(topology->graphics, found);
  entry["graphics_answers_at"] = at ? nlohmann::json(at->text()) : nlohmann::json(nullptr);
  return true;
}

}  // namespace qelboard
