/*
 * Turns a trace of single bus accesses into readable lines, folding the accesses that make up one
 * operation into one line. feed() takes the rows in trace order and offers each to the timer wait,
 * the PCI configuration mechanism, the VGA ports and the memory decoder; what none of them takes
 * is printed raw. Unfinished groups are held in members and flushed before an unrelated row, so
 * that lines keep the order of the trace. Configuration cycles also teach it the BARs and the ACPI
 * base that later rows are decoded with. emit() holds the newest line back, so finish() must
 * follow the last row.
 */
#include "tools/qelboard/TraceExplainer.h"

#include <cmath>
#include <cstdio>

#include "board/chip/GraphicsChip.h"
#include "board/core/BoardClock.h"
#include "board/flash/FlashDevice.h"
#include "board/pci/AspeedFunctions.h"
#include "board/pci/ConfigMechanism.h"
#include "board/platform/PostCodeLatches.h"
#include "tools/qelboard/KeyedRegisterName.h"

namespace qelboard {
namespace {

using board::TraceEntry;
using board::TraceOp;
using board::TraceRow;

// Where the board puts its devices, read from the models so that the two cannot drift apart.
constexpr uint32_t EcamBase = board::Ecam::Base, EcamSize = board::Ecam::Size;
constexpr uint32_t FlashBase = board::FlashDevice::Base;
constexpr uint32_t CheckpointAddress = board::CheckpointRegister::Address;
constexpr uint32_t FrameBufferSize = board::GraphicsFunction::FrameBufferSize;
constexpr uint32_t RegisterSpaceSize = board::GraphicsFunction::RegisterSpaceSize;
constexpr uint32_t WindowEnable = board::GraphicsChip::WindowEnableOffset;
constexpr uint32_t WindowPage = board::GraphicsChip::WindowPageOffset;
constexpr uint32_t WindowData = board::GraphicsChip::WindowDataOffset;
// Chip addresses from here up are printed as DRAM, unless a keyed register's name matches first.
constexpr uint32_t LowDramBase = 0x40000000u;
constexpr uint32_t AcpiTimerHz = board::BoardClock::AcpiTimerHz;

// digits is a minimum: shorter values are padded with zeros and longer ones are never cut, so
// Hex(7, 2) gives 0x07 and Hex(0x1234, 2) gives 0x1234.
std::string Hex(uint64_t value, unsigned digits = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", static_cast<int>(digits), static_cast<unsigned long long>(value));
  return text;
}

// The value at its access width: 0x07 for a byte, 0x1a03 for a word.
std::string Value(const TraceEntry& e) { return Hex(e.value, e.width / 4); }

bool IsRead(TraceOp op) { return op == TraceOp::IoRead || op == TraceOp::MemRead || op == TraceOp::Mm7Read; }
const char* Arrow(TraceOp op) { return IsRead(op) ? " -> " : " <- "; }

// A bdf keeps the bit positions of the configuration address register: bus from bit 16, device
// from bit 11, function from bit 8. So 0x00FA00 prints as 00:1F.2.
std::string Location(uint32_t bdf) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X:%02X.%u", (bdf >> 16) & 0xFF, (bdf >> 11) & 0x1F, (bdf >> 8) & 7);
  return text;
}

std::string Register(const char* file, uint8_t index) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%02X", file, index);
  return text;
}

// A chip address seen through the register window: a keyed register by its block's name, else
// DRAM or another chip address.
std::string ChipAddressName(uint32_t chip) {
  if (std::optional<std::string> name = KeyedRegisterName(chip)) return *name;
  char text[32];
  if (chip >= LowDramBase) {
    std::snprintf(text, sizeof text, "DRAM 0x%08x", chip);
  } else {
    std::snprintf(text, sizeof text, "chip 0x%08x", chip);
  }
  return text;
}

// Subtracting after the first comparison avoids base + size, which would wrap to 0 for a range
// that ends at 4 GiB.
bool InRange(uint32_t address, uint32_t base, uint32_t size) {
  return address >= base && uint64_t{address} - base < size;
}

}  // namespace

// Names are matched exactly, in lower case. TraceCategory::Other has no name here, so it cannot be
// asked for and gives nullopt like an unknown name.
std::optional<TraceCategory> TraceCategoryFromName(const std::string& name) {
  static const std::map<std::string, TraceCategory> names = {
      {"pci", TraceCategory::Pci},     {"vga", TraceCategory::Vga},         {"chip", TraceCategory::Chip},
      {"flash", TraceCategory::Flash}, {"fb", TraceCategory::FrameBuffer}, {"port80", TraceCategory::Port80}};
  auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// A line that says what the one before it said (a poll that keeps reading the same value) is
// counted onto it.
void TraceExplainer::emit(uint64_t firstSeq, uint64_t lastSeq, TraceCategory category, std::string text) {
  // Only the directly preceding line is compared. The merged line keeps its firstSeq, so it spans
  // from the first occurrence to the latest.
  if (last_ && last_->text == text && last_->category == category) {
    last_->lastSeq = lastSeq;
    last_->repeats++;
    return;
  }
  // A line reaches the sink only when a different one replaces it, which is what lets repeats and
  // extendLast() still change it. While dropping_ is set it is discarded instead.
  if (last_ && !dropping_) sink_(*last_);
  last_ = ExplainedLine{firstSeq, lastSeq, category, std::move(text), 1};
}

// Rows folded into the line just made (the address register's restore, irq_restore).
void TraceExplainer::extendLast(uint64_t seq) {
  if (last_) last_->lastSeq = seq;
}

// Puts BAR 0 or 1 together from the bytes configCycle() collected, lowest byte first, and gives
// nothing for a function whose BARs were not seen in the trace. The low four bits of a memory BAR
// are flags, not address, and are masked off.
std::optional<uint32_t> TraceExplainer::bar(uint32_t bdf, unsigned which) const {
  auto it = bars_.find(bdf);
  if (it == bars_.end()) return std::nullopt;
  const auto& b = it->second;
  uint32_t value = static_cast<uint32_t>(b[4 * which]) | static_cast<uint32_t>(b[4 * which + 1]) << 8 |
                   static_cast<uint32_t>(b[4 * which + 2]) << 16 | static_cast<uint32_t>(b[4 * which + 3]) << 24;
  return value & ~0xFu;
}

void TraceExplainer::emitRaw(const TraceRow& row) {
  const TraceEntry& e = row.entry;
  std::string text;
  TraceCategory category = TraceCategory::Other;
  switch (e.op) {
    case TraceOp::IoRead:
    case TraceOp::IoWrite:
      text = "port " + Hex(e.address, 4) + Arrow(e.op) + Value(e);
      break;
    case TraceOp::MemRead:
    case TraceOp::MemWrite:
      text = "mem " + Hex(e.address, 8) + Arrow(e.op) + Value(e);
      break;
    case TraceOp::Mm7Read:
    case TraceOp::Mm7Write:
      text = "mm7" + std::string(Arrow(e.op)) + Hex(e.value);
      break;
    case TraceOp::IrqOff: text = e.value ? "interrupts off (were on)" : "interrupts off (were off)"; break;
    case TraceOp::IrqRestore: text = e.value ? "interrupts restored (on)" : "interrupts restored (off)"; break;
    case TraceOp::Pause: text = "pause"; break;
    case TraceOp::Count: text = "?"; break;
  }
  emit(row.seq, row.seq, category, std::move(text));
}

// Prints the held rows one by one, for when they turn out not to belong to a configuration cycle
// that can be folded.
void TraceExplainer::flushHeld() {
  std::vector<TraceRow> held;
  held.swap(held_);
  for (const TraceRow& row : held) emitRaw(row);
}

// Ends a run of framebuffer or flash accesses and prints it as one line. 256 dword writes of zero
// from 0xe0000000 give "fb 0xe0000000..0xe00003fc <- 0x00000000 (256 writes)"; the upper bound is
// the address of the highest access, not the end of its data. Reads with differing values show no
// value.
void TraceExplainer::flushRun() {
  if (!run_.active) return;
  run_.active = false;
  std::string text = std::string(run_.name) + " " + Hex(run_.low, 8);
  if (run_.high != run_.low) text += ".." + Hex(run_.high, 8);
  if (run_.sameValue) {
    text += (run_.write ? " <- " : " -> ") + Hex(run_.value, 8);
  } else if (run_.write) {
    text += " <- (values vary)";
  }
  text += " (" + std::to_string(run_.count) + (run_.write ? " writes)" : " reads)");
  emit(run_.firstSeq, run_.lastSeq, run_.category, std::move(text));
}

void TraceExplainer::flushWait() {
  if (!wait_.active) return;
  wait_.active = false;
  // A single read is no wait, so the count itself is shown.
  if (wait_.reads == 1) {
    emit(wait_.firstSeq, wait_.lastSeq, TraceCategory::Other, "ACPI timer -> " + Hex(wait_.firstCount, 6));
    return;
  }
  // The mask carries the difference over a wrap of the 24-bit counter: from 0xFFFFF0 to 0x000010
  // is 0x20, or 32 ticks.
  uint32_t ticks = (wait_.lastCount - wait_.firstCount) & 0xFFFFFFu;
  auto us = static_cast<uint64_t>(std::llround(ticks * 1e6 / AcpiTimerHz));
  emit(wait_.firstSeq, wait_.lastSeq, TraceCategory::Other,
       "wait " + std::to_string(us) + " us (" + std::to_string(wait_.reads) + " timer reads)");
}

// Shows an index write that no data access followed; otherwise vgaPort() folds it into the data
// line.
void TraceExplainer::flushPendingIndex() {
  if (!pendingIndex_) return;
  // The row is copied out first because reset() destroys the one inside the optional.
  TraceRow row = *pendingIndex_;
  pendingIndex_.reset();
  const char* file = row.entry.address == 0x3C4 ? "SR" : row.entry.address == 0x3CE ? "GR" : "CR";
  emit(row.seq, row.seq, TraceCategory::Vga, std::string(file) + " index <- " + Value(row.entry));
}

// Prints the one or two colour bytes of a DAC entry that was interrupted before its third.
void TraceExplainer::flushDac() {
  if (dacBytes_.empty()) return;
  std::string text = "DAC[" + std::to_string(dacIndex_) + "] <-";
  for (uint8_t b : dacBytes_) {
    text += ' ';
    text += Hex(b, 2).substr(2);
  }
  dacBytes_.clear();
  emit(dacFirstSeq_, dacFirstSeq_, TraceCategory::Vga, text + " (incomplete)");
}

void TraceExplainer::configCycle(uint64_t firstSeq, uint64_t lastSeq, uint32_t bdf, uint16_t offset,
                                 const TraceEntry& e, const char* via) {
  bool read = IsRead(e.op);
  // What the analyser learns: BARs, the ACPI base, which function is the graphics device. A BAR
  // holds what was last written to it or read from it, byte by byte.
  for (unsigned i = 0; i < e.width / 8u; i++) {
    unsigned at = offset + i;
    // These eight bytes are BAR 0 and BAR 1. Storing them singly lets narrow accesses update part
    // of a BAR: a word write of 0xE000 at offset 0x12 sets bytes 2 and 3 to 0x00 and 0xE0.
    if (at >= 0x10 && at < 0x18) {
      bars_[bdf][at - 0x10] = static_cast<uint8_t>(e.value >> (8 * i));
    }
  }
  // A dword read at offset 0 has the vendor ID 0x1A03 in its low half and the device ID 0x2000 in
  // its high half. memory() takes its BARs from the function found here.
  if (read && offset == 0 && e.width == 32 && e.value == 0x20001A03u) graphics_ = bdf;
  // Code that reads the device ID alone, as a word at offset 2, is recognised too.
  if (read && offset == 2 && e.width == 16 && e.value == 0x2000) graphics_ = bdf;
  // The low seven bits are not part of the base, so 0x0401 gives 0x0400. A base of zero is ignored
  // and leaves the earlier one in force.
  if (offset == 0x40 && e.width >= 16 && bdf == 0x00FA00 && (e.value & 0xFF80) != 0) {
    acpiBase_ = static_cast<uint16_t>(e.value & 0xFF80);  // 00:1F.2 holds the ACPI I/O base
  }
  char offsetText[16];
  std::snprintf(offsetText, sizeof offsetText, " [0x%02x]", offset);
  emit(firstSeq, lastSeq, TraceCategory::Pci, Location(bdf) + offsetText + Arrow(e.op) + Value(e) + via);
}

// irq_off, the address register saved and set, the data-port cycle, the address register
// restored, irq_restore: one configuration cycle.
bool TraceExplainer::foldConfigMechanism(const TraceRow& row) {
  const TraceEntry& e = row.entry;
  bool io = e.op == TraceOp::IoRead || e.op == TraceOp::IoWrite;
  bool addressPort = io && e.address == 0xCF8 && e.width == 32;
  bool dataPort = io && e.address >= 0xCFC && e.address <= 0xCFF;
  // The cycle's line already exists here, so its closing rows only extend it. An address write may
  // equally be the setup of a next cycle; recording it in configAddress_ serves both cases.
  if (afterConfig_) {
    if (addressPort && e.op == TraceOp::IoWrite) {
      configAddress_ = static_cast<uint32_t>(e.value);
      extendLast(row.seq);
      return true;
    }
    if (e.op == TraceOp::IrqRestore) {
      afterConfig_ = false;
      extendLast(row.seq);
      return true;
    }
    // A further data-port access keeps the tail open, since the same address may be used again;
    // anything else ends it.
    if (!dataPort) afterConfig_ = false;
  }
  if (e.op == TraceOp::IrqOff) {
    flushHeld();
    held_.push_back(row);
    return true;
  }
  if (addressPort) {
    if (e.op == TraceOp::IoWrite) configAddress_ = static_cast<uint32_t>(e.value);
    // Reading the address register starts a new save. Rows held before it belong to something else
    // and go out now, unless the last one is the interrupt disable that opens this same cycle.
    if (e.op == TraceOp::IoRead && !held_.empty() && held_.back().entry.op != TraceOp::IrqOff) flushHeld();
    held_.push_back(row);
    return true;
  }
  // Bit 31 of the address enables configuration cycles; without it the access falls through and is
  // printed as a plain port.
  if (dataPort && (configAddress_ & 0x80000000u)) {
    uint64_t first = held_.empty() ? row.seq : held_.front().seq;
    held_.clear();
    uint32_t bdf = configAddress_ & 0x00FFFF00u;
    // The address register selects a dword and the port picks the byte within it: address
    // 0x80000010 with port 0xCFE is offset 0x12.
    auto offset = static_cast<uint16_t>((configAddress_ & 0xFC) + (e.address - 0xCFC));
    configCycle(first, row.seq, bdf, offset, e, "");
    afterConfig_ = true;
    return true;
  }
  // The row is not part of a cycle, so what was held is printed ahead of it and the row is left to
  // the next decoder.
  flushHeld();
  return false;
}

bool TraceExplainer::vgaPort(const TraceRow& row) {
  const TraceEntry& e = row.entry;
  if (e.op != TraceOp::IoRead && e.op != TraceOp::IoWrite) return false;
  uint16_t port = static_cast<uint16_t>(e.address);
  if (port < 0x3B0 || port > 0x3DF) return false;
  bool write = e.op == TraceOp::IoWrite;
  auto byte = static_cast<uint8_t>(e.value);

  // Index ports: the index is folded into the data access that follows.
  if (port == 0x3C4 || port == 0x3CE || port == 0x3D4 || port == 0x3B4) {
    // Each register file remembers its own index, as the hardware does; the colour and monochrome
    // CR ports share one.
    uint8_t& index = port == 0x3C4 ? srIndex_ : port == 0x3CE ? grIndex_ : crIndex_;
    const char* file = port == 0x3C4 ? "SR" : port == 0x3CE ? "GR" : "CR";
    flushPendingIndex();
    if (write && e.width == 16) {  // index and data in one word
      // The low byte goes to the index port and the high byte to the data port after it, so the
      // word 0x8011 at 0x3D4 prints as "CR11 <- 0x80".
      index = byte;
      emit(row.seq, row.seq, TraceCategory::Vga,
           Register(file, index) + " <- " + Hex(static_cast<uint8_t>(e.value >> 8), 2));
      return true;
    }
    if (write) {
      index = byte;
      pendingIndex_ = row;
      return true;
    }
    emit(row.seq, row.seq, TraceCategory::Vga, std::string(file) + " index -> " + Hex(byte, 2));
    return true;
  }
  if (port == 0x3C5 || port == 0x3CF || port == 0x3D5 || port == 0x3B5) {
    uint8_t index = port == 0x3C5 ? srIndex_ : port == 0x3CF ? grIndex_ : crIndex_;
    const char* file = port == 0x3C5 ? "SR" : port == 0x3CF ? "GR" : "CR";
    // The line starts at the index write if one is waiting. A second data access, as in a
    // read-modify-write, has none and uses the remembered index.
    uint64_t first = pendingIndex_ ? pendingIndex_->seq : row.seq;
    pendingIndex_.reset();
    emit(first, row.seq, TraceCategory::Vga, Register(file, index) + Arrow(e.op) + Hex(byte, 2));
    return true;
  }
  flushPendingIndex();
  // Bytes of an unfinished DAC entry must go out before the line of another port; 0x3C9 itself may
  // be about to complete it.
  if (port != 0x3C9) flushDac();
  std::string text;
  switch (port) {
    case 0x3DA:
    case 0x3BA:
      if (write) {
        text = "feature control <- " + Hex(byte, 2);
      } else {
        arExpectsData_ = false;  // a read of input status 1 resets the attribute flip-flop
        text = "ST01 -> " + Hex(byte, 2);
      }
      break;
    case 0x3C0:
      if (!write) {
        text = "AR index -> " + Hex(byte, 2);
      } else if (!arExpectsData_) {
        // Port 0x3C0 takes index and data in turn, and arExpectsData_ tracks which comes next.
        // Only the low five bits select the register.
        arIndex_ = byte & 0x1F;
        arIndexSeq_ = row.seq;
        arExpectsData_ = true;
        // Folded into the data write; shown only when bit 5 (palette to the display) changes.
        if (byte & 0x20) text = "AR index <- " + Hex(byte, 2) + " (palette to the display)";
        if (text.empty()) return true;
      } else {
        arExpectsData_ = false;
        emit(arIndexSeq_, row.seq, TraceCategory::Vga, Register("AR", arIndex_) + " <- " + Hex(byte, 2));
        return true;
      }
      break;
    case 0x3C1:
      // Reading 0x3C1 does not move the flip-flop, so arExpectsData_ stays as it is.
      emit(arExpectsData_ ? arIndexSeq_ : row.seq, row.seq, TraceCategory::Vga, Register("AR", arIndex_) + " -> " + Hex(byte, 2));
      return true;
    case 0x3C2: text = write ? "MISC <- " + Hex(byte, 2) : "ST00 -> " + Hex(byte, 2); break;
    case 0x3CC: text = "MISC -> " + Hex(byte, 2); break;
    case 0x3C3: text = std::string("VGA enable") + Arrow(e.op) + Hex(byte, 2); break;
    case 0x3C6: text = std::string("PEL mask") + Arrow(e.op) + Hex(byte, 2); break;
    case 0x3C7: text = write ? "DAC read index <- " + std::to_string(byte) : "DAC state -> " + Hex(byte, 2); break;
    case 0x3C8:
      if (write) {
        dacIndex_ = byte;
        return true;  // folded into the entry written next
      }
      text = "DAC write index -> " + std::to_string(byte);
      break;
    case 0x3C9:
      if (!write) {
        text = "DAC data -> " + Hex(byte, 2);
        break;
      }
      if (dacBytes_.empty()) dacFirstSeq_ = row.seq;
      dacBytes_.push_back(byte);
      if (dacBytes_.size() < 3) return true;
      {
        char entry[48];
        // The index advances after each full entry, as in the hardware: index 5 followed by six
        // bytes gives DAC[5] and DAC[6].
        std::snprintf(entry, sizeof entry, "DAC[%u] <- %02x %02x %02x", dacIndex_++, dacBytes_[0], dacBytes_[1],
                      dacBytes_[2]);
        dacBytes_.clear();
        emit(dacFirstSeq_, row.seq, TraceCategory::Vga, entry);
      }
      return true;
    default:
      text = "VGA port " + Hex(port, 4) + Arrow(e.op) + Value(e);
  }
  emit(row.seq, row.seq, TraceCategory::Vga, std::move(text));
  return true;
}

// Adds the access to the current run, or starts one if the category or direction changed.
// Addresses need not be adjacent. It returns true every time so that memory() can pass the result
// on as "handled".
bool TraceExplainer::extendRun(const TraceRow& row, TraceCategory category, const char* name) {
  const TraceEntry& e = row.entry;
  bool write = e.op == TraceOp::MemWrite;
  if (run_.active && (run_.category != category || run_.write != write)) flushRun();
  if (!run_.active) {
    // The count starts at 0 because the shared lines below also count this first row.
    run_ = Run{true, category, name, write, row.seq, row.seq, 0, e.address, e.address, e.value, true};
  }
  run_.lastSeq = row.seq;
  run_.count++;
  run_.low = std::min(run_.low, e.address);
  run_.high = std::max(run_.high, e.address);
  run_.sameValue = run_.sameValue && e.value == run_.value;
  return true;
}

bool TraceExplainer::memory(const TraceRow& row) {
  const TraceEntry& e = row.entry;
  if (e.op != TraceOp::MemRead && e.op != TraceOp::MemWrite) return false;
  uint32_t a = e.address;
  bool write = e.op == TraceOp::MemWrite;
  std::optional<uint32_t> bar0 = bar(graphics_, 0), bar1 = bar(graphics_, 1);
  // A BAR of zero counts as not yet assigned; without that test low memory would be taken for the
  // framebuffer.
  if (bar0 && *bar0 != 0 && InRange(a, *bar0, FrameBufferSize)) {
    return extendRun(row, TraceCategory::FrameBuffer, "fb");
  }
  if (!write && a >= FlashBase) return extendRun(row, TraceCategory::Flash, "flash");
  flushRun();
  if (InRange(a, EcamBase, EcamSize)) {
    uint32_t offset = a - EcamBase;
    // ECAM has the bus from bit 20, the device from bit 15 and the function from bit 12; this
    // moves them to the layout configCycle() expects. Offset 0xFA040 becomes bdf 0x00FA00,
    // register 0x40.
    uint32_t bdf = ((offset >> 20) << 16) | (((offset >> 15) & 0x1F) << 11) | (((offset >> 12) & 7) << 8);
    configCycle(row.seq, row.seq, bdf, static_cast<uint16_t>(offset & 0xFFF), e, " (ECAM)");
    return true;
  }
  if (a == CheckpointAddress) {
    emit(row.seq, row.seq, TraceCategory::Port80, std::string("checkpoint") + Arrow(e.op) + Value(e));
    return true;
  }
  if (!bar1 || *bar1 == 0 || !InRange(a, *bar1, RegisterSpaceSize)) return false;
  uint32_t offset = a - *bar1;
  // Moving or enabling the window prints no line of its own. The first such write is remembered,
  // and the line of the next register access starts from it.
  if (write && e.width == 32 && (offset == WindowPage || offset == WindowEnable)) {
    if (offset == WindowPage) windowPage_ = static_cast<uint32_t>(e.value) & 0xFFFF0000u;
    if (offset == WindowEnable) windowOn_ = (e.value & 1) != 0;
    if (!windowSetupSeq_) windowSetupSeq_ = row.seq;
    return true;
  }
  uint64_t first = windowSetupSeq_.value_or(row.seq);
  windowSetupSeq_.reset();
  std::string text;
  if (offset >= WindowData) {
    // The page has its low 16 bits clear, so the OR acts as an addition: page 0x1E6E0000 and
    // window offset 4 give chip address 0x1E6E0004.
    uint32_t chip = windowPage_ | (offset - WindowData);
    text = ChipAddressName(chip) + Arrow(e.op) + Value(e) + (windowOn_ ? "" : " (window off)");
  } else {
    text = "BAR1+" + Hex(offset, 4) + Arrow(e.op) + Value(e);
  }
  emit(first, row.seq, TraceCategory::Chip, std::move(text));
  return true;
}

void TraceExplainer::feed(const TraceRow& row) {
  const TraceEntry& e = row.entry;
  // The timer is the register at offset 8 of the ACPI I/O block. Until a configuration cycle has
  // shown the base, its reads are printed as plain ports.
  bool timerRead = acpiBase_ && e.op == TraceOp::IoRead && e.address == *acpiBase_ + 8u;
  // A busy-wait: timer reads, with PAUSE between them.
  if (timerRead || (wait_.active && e.op == TraceOp::Pause)) {
    flushHeld();
    flushRun();
    flushPendingIndex();
    if (timerRead) {
      // Opens the wait with no reads counted; this read is added just below, and later ones move
      // only lastCount.
      if (!wait_.active) wait_ = Wait{true, row.seq, row.seq, static_cast<uint32_t>(e.value), 0, 0};
      wait_.lastCount = static_cast<uint32_t>(e.value);
      wait_.reads++;
    }
    wait_.lastSeq = row.seq;
    return;
  }
  flushWait();
  // What is held goes out before anything that comes after it.
  bool io = e.op == TraceOp::IoRead || e.op == TraceOp::IoWrite;
  bool vga = io && e.address >= 0x3B0 && e.address <= 0x3DF;
  // Only memory rows can continue a run; whether the next one does is decided in memory() and
  // extendRun().
  if (e.op != TraceOp::MemRead && e.op != TraceOp::MemWrite) flushRun();
  if (!vga) {
    flushPendingIndex();
    flushDac();
  }
  // This must come before the other decoders: it has to see every remaining row to release the
  // held ones ahead of it and to notice the end of a cycle.
  if (foldConfigMechanism(row)) return;
  if (vgaPort(row)) return;
  if (memory(row)) return;
  flushRun();
  if (e.op == TraceOp::IoWrite && e.address == 0x80) {
    emit(row.seq, row.seq, TraceCategory::Port80, "port80 <- " + Value(e));
    return;
  }
  emitRaw(row);
}

// Ends the dropping of lines. finish() runs while dropping_ is still set, so everything gathered
// so far is discarded, but the learned BARs, indexes and window state stay for decoding the rows
// that follow.
void TraceExplainer::show() {
  if (!dropping_) return;
  finish();
  dropping_ = false;
}

void TraceExplainer::finish() {
  flushWait();
  flushHeld();
  flushRun();
  flushPendingIndex();
  flushDac();
  // The flushes above all go through emit(), so the last line is final only now. Clearing it keeps
  // a second call from sending it again.
  if (last_ && !dropping_) sink_(*last_);
  last_.reset();
}

}  // namespace qelboard
