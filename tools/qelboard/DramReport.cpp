/*
 * Builds the report's dram section from the state the memory controller, its training model and
 * the DRAM interface are left in, together with the status code by which the memory phase gives
 * up. Registers are read through peek, and both register lists take their names from one helper,
 * so an address reads the same in either. A board without a graphics chip gets no dram section at
 * all.
 */
#include <cstdio>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiStatusCode.h"
#include "board/chip/ChipRegisterNames.h"
#include "board/chip/GraphicsChip.h"
#include "tools/qelboard/BootActions.h"
#include "tools/qelboard/KeyedRegisterName.h"

namespace qelboard {
namespace {

// The status code the memory phase reports when it gives up.
constexpr uint32_t GiveUpType = EFI_ERROR_CODE | EFI_ERROR_MAJOR;
constexpr uint32_t GiveUpValue = EFI_PERIPHERAL_LOCAL_CONSOLE | EFI_P_EC_CONTROLLER_ERROR;

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string ChipRegisterName(uint32_t address) {
  if (std::optional<std::string> name = KeyedRegisterName(address)) return *name;
  return Hex32(address);
}

// Offsets from the memory controller's base; adding one here is enough to have it named and
// reported.
constexpr uint32_t ReportedMc[] = {0x04, 0x14, 0x18, 0x2C0, 0x2CC, 0x60, 0x68, 0x80, 0x84, 0x120};

}  // namespace

// Returns the text of the first matching report, or null if there is none. A match without text
// still yields "unnamed wait", so null keeps meaning that the phase did not give up.
nlohmann::json MemoryPhaseGaveUp(board::VirtualBoard& b) {
  for (const board::StatusCodeReport& r : b.pei().statusCodeReports().reports()) {
    if (r.type == GiveUpType && r.value == GiveUpValue) return r.text ? *r.text : "unnamed wait";
  }
  return nullptr;
}

void AddDramReport(board::VirtualBoard& b, nlohmann::json& report) {
  auto* chip = b.component<board::GraphicsChip>();
  if (!chip) return;
  board::MemoryController& mc = chip->memoryController();
  const board::SystemControl& sc = chip->systemControl();
  // size_code is the low two bits of the Config register, so it ranges from 0 to 3.
  nlohmann::json dram = {
      {"class", board::DramClassName(mc.dramClass())},
      {"path", mc.config().memoryRunning ? "running" : "cold"},
      {"strap", Hex32(sc.strap())},
      {"size_code", mc.peek(board::mc::Config) & 3},
      {"trained", mc.trained()},
      {"gave_up", MemoryPhaseGaveUp(b)},
      {"engine_runs", mc.engine().runs().size()},
      {"interface_starts", mc.interfaceStarts()},
      {"eye", mc.eye().source},
      {"lost_writes", chip->dramInterface().lostWrites()},
      {"damaged_writes", chip->dramInterface().damagedWrites()},
      {"decays", chip->dramInterface().decays()},
      {"address_map_fits", mc.training().addressMapFits()},
      {"findings", mc.training().findings()},
  };
  // Merged after the common fields, so a class field with the same key replaces the common one;
  // registers and unmodelled are set later and win over both.
  nlohmann::json classFields = mc.training().reportFields();
  for (auto& [key, value] : classFields.items()) dram[key] = value;
  nlohmann::json registers = nlohmann::json::object();
  for (uint32_t offset : ReportedMc) {
    registers[ChipRegisterName(board::GraphicsChip::MemoryControllerBase + offset)] = Hex32(mc.peek(offset));
  }
  registers["SC 0x40"] = Hex32(sc.peek(board::sc::Handshake));
  dram["registers"] = registers;
  nlohmann::json unmodelled = nlohmann::json::array();
  for (const auto& e : chip->unmodelled().entries()) {
    unmodelled.push_back({{"register", ChipRegisterName(e.address)}, {"reads", e.reads}, {"writes", e.writes}});
  }
  dram["unmodelled"] = unmodelled;
  report["dram"] = dram;
}

}  // namespace qelboard
