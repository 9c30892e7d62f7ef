#pragma once
// qelboard explain: a trace file read as a protocol analyser shows it (TraceExplainer.h).
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace qelboard {

struct ExplainOptions {
  std::string trace;
  std::optional<uint64_t> from, to;  // sequence numbers, inclusive
  std::string only;                  // pci, vga, chip, flash, fb, port80 or empty
};

int ExplainCommand(const ExplainOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qelboard
