/*
 * Plays the chip behind its register window and turns a board trace back into chip accesses. A
 * page write is latched, and a later data access joins that page with its offset into one chip
 * address; ChipAccesses rebuilds the same address from three consecutive trace entries. Writes
 * land in the stored map, and a non-zero engine control write also fetches the verdict that later
 * control and result reads report.
 */
#include "dram/ChipWindowStub.h"

#include <gtest/gtest.h>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramTestEngine.h"

namespace dramtest {

std::vector<ChipAccess> ChipAccesses(const std::vector<board::TraceEntry>& entries, bool withPorts,
                                     uint32_t registerBase) {
  std::vector<ChipAccess> list;
  for (size_t i = 0; i < entries.size(); i++) {
    const auto& e = entries[i];
    if (e.op == board::TraceOp::IoRead || e.op == board::TraceOp::IoWrite) {
      if (withPorts) {
        list.push_back({e.op == board::TraceOp::IoRead ? ChipAccess::PortRead : ChipAccess::PortWrite,
                        e.address, static_cast<uint32_t>(e.value)});
      }
      continue;
    }
    if (e.op != board::TraceOp::MemWrite || e.address != registerBase + CHIP_WINDOW_PAGE) continue;
    // A slice that ends inside a triple fails here too; scanning then resumes at the entry after
    // the page select.
    if (i + 2 >= entries.size() || entries[i + 1].op != board::TraceOp::MemWrite ||
        entries[i + 1].address != registerBase + CHIP_WINDOW_ENABLE || entries[i + 1].value != 1) {
      ADD_FAILURE() << "window page select not followed by the enable at entry " << i;
      continue;
    }
    const auto& data = entries[i + 2];
    // Page 0x12340000 with data 0x70 past CHIP_WINDOW_DATA gives chip address 0x12340070.
    uint32_t chip = static_cast<uint32_t>(e.value) | (data.address - registerBase - CHIP_WINDOW_DATA);
    list.push_back({data.op == board::TraceOp::MemRead ? ChipAccess::Read : ChipAccess::Write, chip,
                    static_cast<uint32_t>(data.value)});
    // Skips the enable and data entries; the loop's own step passes the page select.
    i += 2;
  }
  return list;
}

std::vector<ChipAccess> WritesOf(const std::vector<ChipAccess>& accesses) {
  std::vector<ChipAccess> list;
  for (const auto& a : accesses)
    if (a.kind == ChipAccess::Write) list.push_back(a);
  return list;
}

std::vector<ChipAccess> To(const std::vector<ChipAccess>& accesses, uint32_t address) {
  std::vector<ChipAccess> list;
  for (const auto& a : accesses)
    if (a.address == address && (a.kind == ChipAccess::Read || a.kind == ChipAccess::Write))
      list.push_back(a);
  return list;
}

bool ChipWindowStub::memoryRead(uint32_t address, unsigned width, uint32_t& value) {
  uint32_t offset = address - kRegisterBase;
  if (width != 4 || offset < CHIP_WINDOW_DATA) {
    value = 0;
    return true;
  }
  value = chipRead(page_ | (offset - CHIP_WINDOW_DATA));
  return true;
}

bool ChipWindowStub::memoryWrite(uint32_t address, unsigned width, uint32_t value) {
  uint32_t offset = address - kRegisterBase;
  if (offset == CHIP_WINDOW_PAGE) {
    page_ = value & 0xFFFF0000u;
  } else if (offset >= CHIP_WINDOW_DATA && width == 4) {
    chipWrite(page_ | (offset - CHIP_WINDOW_DATA), value);
  }
  return true;
}

uint32_t ChipWindowStub::dramAddress(uint32_t address) const {
  if (dramBytes == 0) return address;
  uint32_t base = address >= CHIP_DRAM_CLASS40 ? CHIP_DRAM_CLASS40 : CHIP_DRAM_CLASS20;
  // The mask needs a power-of-two size: with 0x4000000 bytes, offset 0x4000010 folds to 0x10 above
  // the same base.
  return base + ((address - base) & (dramBytes - 1));
}

uint32_t ChipWindowStub::chipRead(uint32_t address) {
  if (engine && address == Mc(MC_TEST_CONTROL)) {
    // Without a finished run the control word reads back with no done bit added, so a poller keeps
    // waiting.
    if (!verdict_ || !verdict_->finishes) return control_;
    uint32_t kind = control_ & 0xC7;  // all but the mode bits
    bool twoStep = kind == ENGINE_TWO_STEP_FIRST || kind == ENGINE_TWO_STEP_SECOND;
    if (twoStep) return control_ | MC_TEST_CONTROL_STEP_DONE | (verdict_->passes ? 0 : MC_TEST_CONTROL_STEP_FAILED);
    return control_ | MC_TEST_CONTROL_DONE | (verdict_->passes ? 0 : MC_TEST_CONTROL_FAILED);
  }
  if (engine && address == Mc(MC_TEST_RESULT)) return verdict_ ? verdict_->failingBits : 0;
  // Asked after the engine registers, so with an engine set the script never sees those two
  // addresses.
  if (script) {
    if (auto answer = script(address)) return *answer;
  }
  if (dramBytes != 0 && address >= CHIP_DRAM_CLASS20) return value(dramAddress(address));
  return value(address);
}

void ChipWindowStub::chipWrite(uint32_t address, uint32_t value) {
  // Folding before the store lets aliased addresses share one entry, and onWrite gets the folded
  // address.
  if (dramBytes != 0 && address >= CHIP_DRAM_CLASS20) address = dramAddress(address);
  stored[address] = value;
  if (engine && address == Mc(MC_TEST_CONTROL)) {
    control_ = value;
    if (value != 0) {
      engineRuns++;
      // The verdict is settled here, from the registers as they stand at the start; later setting
      // writes don't change it.
      verdict_ = engine(value);
    } else {
      verdict_.reset();
    }
  }
  if (onWrite) onWrite(address, value);
}

}  // namespace dramtest
