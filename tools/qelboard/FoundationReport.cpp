/*
 * Copies the board's general state after a boot into the report: entry status, processors, PCDs,
 * port 80 bytes, HOBs, access counts, clock and ACPI decode. It reads what the board recorded and
 * adds top-level keys.
 */
#include <cstdio>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiHob.h"
#include "tools/qelboard/BootActions.h"

namespace qelboard {

void AddFoundationReport(board::VirtualBoard& b, nlohmann::json& report) {
  // -1 stands for an entry point that has left no status.
  report["entry_status"] = b.entryStatus() ? static_cast<int64_t>(*b.entryStatus()) : -1;
  report["mm7"] = b.processors().mm7(0);
  nlohmann::json aps = nlohmann::json::array();
  // Starts at 1 because processor 0 is reported separately as mm7.
  for (unsigned i = 1; i < b.processors().count(); i++) aps.push_back(b.processors().mm7(i));
  report["ap_mm7"] = aps;
  nlohmann::json pcd = nlohmann::json::object();
  // JSON object keys are strings, so token 5 becomes "5".
  for (const auto& [token, value] : b.pcd().values()) pcd[std::to_string(token)] = value;
  report["pcd"] = pcd;
  report["port80"] = b.port80().bytes();
  nlohmann::json hobs = nlohmann::json::array();
  for (EFI_HOB_GENERIC_HEADER* h : b.pei().hobs()) {
    nlohmann::json hob = {{"type", h->HobType}, {"length", h->HobLength},
                          {"address", board::Address32(h)}};
    if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      hob["name"] = board::GuidToString(reinterpret_cast<EFI_HOB_GUID_TYPE*>(h)->Name);
      // The data begins right after the 24-byte GUID header: a HOB at 0x1000 has its data at
      // 0x1018.
      hob["data_address"] = board::Address32(reinterpret_cast<EFI_HOB_GUID_TYPE*>(h) + 1);
    } else {
      hob["name"] = nullptr;
    }
    hobs.push_back(hob);
  }
  report["hobs"] = hobs;
  nlohmann::json accesses = nlohmann::json::object();
  for (unsigned op = 0; op < static_cast<unsigned>(board::TraceOp::Count); op++) {
    auto traceOp = static_cast<board::TraceOp>(op);
    accesses[board::TraceOpName(traceOp)] = b.trace().count(traceOp);
  }
  report["accesses"] = accesses;
  report["simulated_us"] = b.clock().microseconds();
  report["memory_discovered"] = b.pei().memoryDiscovered();
  report["acpi"] = {{"decode", b.acpi().decoding()}, {"io_base", b.acpi().ioBase()}};
}

}  // namespace qelboard
