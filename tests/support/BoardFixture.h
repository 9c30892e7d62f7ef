#pragma once
// A virtual board built from a few settings, current for the test's duration.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"
#include "board/VirtualBoard.h"

namespace testsupport {

// The board setting that gives the placement selector its initial value; the token number is the
// module's build setting.
inline const std::string PlacementSelectorKey = "pcd." + std::to_string(PCD_PLACEMENT_SELECTOR);

inline std::unique_ptr<board::VirtualBoard> MakeBoard(
    std::initializer_list<std::pair<std::string, std::string>> settings = {}) {
  board::BoardSettings s;
  for (const auto& [k, v] : settings) s.set(k, v);
  auto b = std::make_unique<board::VirtualBoard>(s);
  b->makeCurrent();
  return b;
}

// The port accesses of a trace slice, as (op, width, address, value) tuples for comparisons.
struct Access {
  board::TraceOp op;
  unsigned width;
  uint32_t address;
  uint64_t value;
  bool operator==(const Access&) const = default;
};

inline std::vector<Access> Accesses(const std::vector<board::TraceEntry>& entries,
                                    bool portsAndMemoryOnly = true) {
  std::vector<Access> list;
  for (const auto& e : entries) {
    bool device = e.op == board::TraceOp::IoRead || e.op == board::TraceOp::IoWrite ||
                  e.op == board::TraceOp::MemRead || e.op == board::TraceOp::MemWrite;
    if (portsAndMemoryOnly && !device) continue;
    list.push_back(Access{e.op, e.width, e.address, e.value});
  }
  return list;
}

inline void PrintTo(const Access& a, std::ostream* os) {
  *os << board::TraceOpName(a.op) << "/" << a.width << " 0x" << std::hex << a.address << "=0x"
      << a.value << std::dec;
}

}  // namespace testsupport
