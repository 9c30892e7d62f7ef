#pragma once
// Where the chip accesses of a traced boot begin, and pieces of a list of them, for the tests
// that compare a boot's accesses with a documented sequence part by part.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "board/core/Trace.h"
#include "dram/ChipWindowStub.h"

namespace dramtest {

// Where the bring-up placed the register window: the page register written for the first access
// to the register blocks' page; 0 when the trace shows none.
inline uint32_t RegisterBaseOf(const board::Trace& trace) {
  for (const auto& e : trace.entries())
    if (e.op == board::TraceOp::MemWrite && (e.address & 0xFFFF) == CHIP_WINDOW_PAGE &&
        e.value == (SC_BLOCK & 0xFFFF0000u))
      return e.address - CHIP_WINDOW_PAGE;
  return 0;
}

// Up to `count` accesses from `from` on, fewer where the list ends first.
inline std::vector<ChipAccess> Slice(const std::vector<ChipAccess>& list, size_t from, size_t count) {
  from = std::min(from, list.size());
  return std::vector<ChipAccess>(list.begin() + static_cast<long>(from),
                                 list.begin() + static_cast<long>(std::min(from + count, list.size())));
}

}  // namespace dramtest
