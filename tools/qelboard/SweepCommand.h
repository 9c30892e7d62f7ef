#pragma once
// qelboard sweep and sweep-merge (docs/campaigns.md).
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace qelboard {

struct SweepOptions {
  std::string campaign;
  std::string output;
  unsigned jobs = 0;  // 0: every core
  std::string shard;  // "K/N", empty for the whole campaign
  std::string plot;
  bool progress = true;  // shown only where standard error is a terminal
};

// Boots every point of the campaign (of the shard) on boards of their own, in worker processes,
// and writes one line per point in point order. Exit status of ExitStatus.h.
int SweepCommand(const SweepOptions& options, std::ostream& out, std::ostream& err);

// Merges result files (each in point order, as sweep writes them) into one summary; `output`
// (optional) receives the merged lines.
int SweepMergeCommand(const std::vector<std::string>& inputs, const std::string& output, const std::string& plot,
                      std::ostream& out, std::ostream& err);

}  // namespace qelboard
