#pragma once
// The trace as a protocol analyser shows it: what each group of accesses means on the bus, not
// the accesses one by one.
//
// Folding rules, each one a line of output:
//  - a configuration cycle through 0xCF8/0xCFC (with the interrupt masking and the address
//    register's save and restore around it) or through ECAM: `B:D.F [offset] <- value`, `->` for
//    a read;
//  - VGA indexed registers by name (`CR13 <- 0x00`, `SR01 -> 0x20`, `GR06`, `AR10` with the
//    attribute flip-flop followed), the DAC by entry, MISC, ST01 and the VGA enable;
//  - chip-window accesses as `MC 0x04`, `SC 0x70`, `DRAM 0x80100000`: the page and enable
//    writes are folded into the address;
//  - ACPI-timer busy-waits as `wait 10 us`;
//  - runs of frame-buffer writes (or reads) and of flash reads as one line with their range;
//  - the same line again and again (a poll) as one line with its count.
// The analyser learns the frame-buffer and register BARs, the ACPI timer's base and which
// function is the graphics device from the configuration cycles it sees.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/core/TraceCsv.h"

namespace qelboard {

enum class TraceCategory { Pci, Vga, Chip, Flash, FrameBuffer, Port80, Other };
std::optional<TraceCategory> TraceCategoryFromName(const std::string& name);

struct ExplainedLine {
  uint64_t firstSeq = 0, lastSeq = 0;
  TraceCategory category = TraceCategory::Other;
  std::string text;
  uint64_t repeats = 1;
};

class TraceExplainer {
 public:
  using Sink = std::function<void(const ExplainedLine&)>;
  explicit TraceExplainer(Sink sink) : sink_(std::move(sink)) {}

  void feed(const board::TraceRow& row);
  // For a view that starts mid-trace: while hidden, lines are dropped rather than shown, but the
  // rows fed still count for what they set up (BARs, indexes). Showing again drops what is
  // still held from before.
  void hide() { dropping_ = true; }
  void show();
  // Whatever is still held (a run, a pending index) goes out.
  void finish();

 private:
  struct Run {
    bool active = false;
    TraceCategory category = TraceCategory::Other;
    const char* name = "";
    bool write = false;
    uint64_t firstSeq = 0, lastSeq = 0, count = 0;
    uint32_t low = 0, high = 0;
    uint64_t value = 0;
    bool sameValue = true;
  };
  struct Wait {
    bool active = false;
    uint64_t firstSeq = 0, lastSeq = 0;
    uint32_t firstCount = 0, lastCount = 0;
    uint64_t reads = 0;
  };

  void extendLast(uint64_t seq);
  void emit(uint64_t firstSeq, uint64_t lastSeq, TraceCategory category, std::string text);
  void emitRaw(const board::TraceRow& row);
  void flushHeld();
  void flushRun();
  void flushWait();
  void flushPendingIndex();
  void flushDac();
  bool foldConfigMechanism(const board::TraceRow& row);
  void configCycle(uint64_t firstSeq, uint64_t lastSeq, uint32_t bdf, uint16_t offset,
                   const board::TraceEntry& e, const char* via);
  bool vgaPort(const board::TraceRow& row);
  bool memory(const board::TraceRow& row);
  bool extendRun(const board::TraceRow& row, TraceCategory category, const char* name);

  Sink sink_;
  bool dropping_ = false;
  std::optional<ExplainedLine> last_;  // held to fold repeats

  // Configuration mechanism.
  std::vector<board::TraceRow> held_;  // irq_off, address save and set, not yet folded
  uint32_t configAddress_ = 0;
  bool afterConfig_ = false;

  // What the configuration cycles have set up.
  // Bytes 0x10-0x17 (BAR0, BAR1) of each function as written or read last, by bus/device/function.
  std::map<uint32_t, std::array<uint8_t, 8>> bars_;
  std::optional<uint32_t> bar(uint32_t bdf, unsigned which) const;
  uint32_t graphics_ = 0x100000;               // 10:00.0 until an ID read says otherwise
  std::optional<uint16_t> acpiBase_;

  // VGA.
  uint8_t srIndex_ = 0, grIndex_ = 0, crIndex_ = 0, arIndex_ = 0;
  uint64_t arIndexSeq_ = 0;
  bool arExpectsData_ = false;
  std::optional<board::TraceRow> pendingIndex_;
  uint8_t dacIndex_ = 0;
  std::vector<uint8_t> dacBytes_;
  uint64_t dacFirstSeq_ = 0;

  // Chip window.
  uint32_t windowPage_ = 0;
  bool windowOn_ = false;
  std::optional<uint64_t> windowSetupSeq_;  // the first page or enable write not yet folded

  Run run_;
  Wait wait_;
};

}  // namespace qelboard
