/*
 * Reports each PCI function of the topology, with its assigned location beside the one it answers
 * at, and then whether the graphics frame buffer can be reached.
 */
#include <cstdio>

#include "board/pci/AspeedTopology.h"
#include "tools/qelboard/BootActions.h"

namespace qelboard {
namespace {

// Digits is a minimum width, filled with zeros: 0x3 with 4 digits gives "0x0003".
std::string Hex(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}

// The header as the function holds it, read without configuration cycles (no side effects).
std::string HeaderHex(const board::PciFunction& f) {
  // 256 bytes become 512 lower-case digits without separators, so the byte at offset n starts at
  // character 2 * n.
  std::string text;
  char buffer[3];
  for (unsigned offset = 0; offset < 0x100; offset++) {
    std::snprintf(buffer, sizeof buffer, "%02x", f.byte(static_cast<uint16_t>(offset)));
    text += buffer;
  }
  return text;
}

}  // namespace

void AddPciReport(board::VirtualBoard& b, nlohmann::json& report) {
  auto* topology = b.component<board::AspeedTopology>();
  // Without this topology the report gets neither a "pci" nor a "video" key.
  if (!topology) return;
  nlohmann::json pci = nlohmann::json::object();
  for (const auto& member : topology->members()) {
    const board::PciFunction& f = *member.function;
    board::PciLocation found{};
    // Null when the function answers nowhere; "location" above still tells where it belongs.
    const board::PciLocation* at = topology->answersAt(member.function, found);
    nlohmann::json entry = {
        {"location", member.at.text()},
        {"bus", member.at.bus},
        {"device", member.at.device},
        {"function", member.at.function},
        {"vendor_id", Hex(f.word(0x00), 4)},
        {"device_id", Hex(f.word(0x02), 4)},
        {"header", HeaderHex(f)},
        {"reachable", topology->reachable(member)},
        {"answers_at", at ? nlohmann::json(at->text()) : nlohmann::json(nullptr)},
    };
    // These offsets lie past the 0x100 bytes of the header dump, so they are listed separately,
    // and just for the two functions named here.
    if (member.function == topology->platform) {
      entry["registers"] = {{"0x108", Hex(f.word(0x108), 4)}, {"0x10C", Hex(f.word(0x10C), 4)}};
    } else if (member.function == topology->hostBridge) {
      entry["registers"] = {{"0x108", Hex(f.word(0x108), 4)}};
    }
    // Keyed by name, so two members with the same name would leave only the later one.
    pci[member.name] = entry;
  }
  report["pci"] = pci;

  uint32_t base = topology->graphics->frameBufferBase();
  report["video"] = {
      {"frame_buffer_base", base},
      {"reachable", topology->frameBufferReaches(base)},
  };
}

}  // namespace qelboard
