#include "tools/qelboard/ExplainCommand.h"

#include "board/core/TraceFile.h"
#include "tools/qelboard/ExitStatus.h"
#include "tools/qelboard/TraceExplainer.h"

namespace qelboard {
namespace {

// `seq` or `first..last`, then the line, then how often it came in a row.
void Print(std::ostream& out, const ExplainedLine& line) {
  std::string seq = std::to_string(line.firstSeq);
  if (line.lastSeq != line.firstSeq) seq += ".." + std::to_string(line.lastSeq);
  // Right-aligns to 18 columns: "12..15" gets 12 spaces, and a longer range is printed whole.
  if (seq.size() < 18) seq.insert(0, 18 - seq.size(), ' ');
  out << seq << "  " << line.text;
  if (line.repeats > 1) out << "  (x" << line.repeats << ")";
  out << '\n';
}

}  // namespace

int ExplainCommand(const ExplainOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<TraceCategory> only;
  if (!options.only.empty()) {
    only = TraceCategoryFromName(options.only);
    if (!only) {
      err << "explain: --only expects pci, vga, chip, flash, fb or port80, got '" << options.only << "'\n";
      return ExitUsage;
    }
  }
  if (options.from && options.to && *options.from > *options.to) {
    err << "explain: --from " << *options.from << " is after --to " << *options.to << "\n";
    return ExitUsage;
  }
  std::string error;
  std::unique_ptr<board::TraceFileReader> reader = board::TraceFileReader::open(options.trace, &error);
  if (!reader) {
    err << "explain: " << error << "\n";
    return ExitUsage;
  }
  // Rows before --from are still read: the BARs and indexes they set explain the rows after.
  uint64_t from = options.from.value_or(0), to = options.to.value_or(UINT64_MAX);
  TraceExplainer explainer([&](const ExplainedLine& line) {
    if (!only || line.category == *only) Print(out, line);
  });
  if (from > 0) explainer.hide();
  bool reachedTo = false, reachedFrom = false;
  std::optional<uint64_t> lastSeq;
  while (std::optional<board::TraceRow> row = reader->next()) {
    if (row->seq > to) {
      reachedTo = true;
      break;
    }
    lastSeq = row->seq;
    if (row->seq >= from) {
      reachedFrom = true;
      explainer.show();
    }
    explainer.feed(*row);
  }
  explainer.show();
  explainer.finish();
  out.flush();
  if (!reader->error().empty()) {
    err << "explain: " << reader->error() << "\n";
    return ExitUsage;
  }
  // What was shown is sound either way; but a trace without its end row is not the whole boot,
  // and must not read as one. Stopped by --to, the rows asked for were all there.
  if (!reachedTo && !reader->complete()) {
    err << "explain: " << options.trace << " ends after " << reader->rows()
        << " rows without its end row: the trace was cut short (the boot that wrote it was stopped, "
           "or a write failed), so what it shows is not the whole boot\n";
    return ExitUsage;
  }
  if (options.from && !reachedFrom && !reachedTo) {
    err << "explain: --from " << from << " is past the trace's last row ("
        << (lastSeq ? std::to_string(*lastSeq) : std::string("it has none")) << ")\n";
    return ExitUsage;
  }
  return out ? ExitSuccess : ExitFailure;
}

}  // namespace qelboard
