/*
 * Keeps register values in a vector of entries, found through an index with one slot per 32-bit
 * word, where -1 means no entry. Definitions must come first: reading an undefined offset gives 0
 * and writing it changes nothing. Hooks run only in read and write, so a model can use held and
 * setHeld without setting them off.
 */
#include "board/chip/RegisterTable.h"

namespace board {

void RegisterTable::define(RegisterDefinition definition) {
  // The mask both aligns the offset and wraps it into the table, so 0x1006 lands on 0x004 and the
  // index below stays in range.
  uint32_t offset = definition.offset & (Capacity - 4);
  definition.offset = offset;
  int at = slot(offset);
  if (at >= 0) {
    entries_[at].definition = std::move(definition);
    entries_[at].value = entries_[at].definition.resetValue;
    return;
  }
  index_[offset / 4] = static_cast<int16_t>(entries_.size());
  uint32_t reset = definition.resetValue;
  entries_.push_back(Entry{std::move(definition), reset});
}

const RegisterDefinition* RegisterTable::definition(uint32_t offset) const {
  int at = slot(offset);
  return at >= 0 ? &entries_[at].definition : nullptr;
}

uint32_t RegisterTable::read(uint32_t offset) const {
  int at = slot(offset);
  if (at < 0) return 0;
  const Entry& e = entries_[at];
  return e.definition.readHook ? e.definition.readHook(e.value) : e.value;
}

void RegisterTable::write(uint32_t offset, uint32_t value, uint32_t laneMask) {
  int at = slot(offset);
  if (at < 0) return;
  Entry& e = entries_[at];
  uint32_t before = e.value;
  // With lanes 0x0000FFFF and writable bits 0x00FF00FF the mask is 0x000000FF, so only the low
  // byte changes.
  uint32_t mask = laneMask & e.definition.writableMask;
  e.value = (before & ~mask) | (value & mask);
  if (e.definition.writeHook) e.definition.writeHook(before, value);
}

uint32_t RegisterTable::held(uint32_t offset) const {
  int at = slot(offset);
  return at >= 0 ? entries_[at].value : 0;
}

void RegisterTable::setHeld(uint32_t offset, uint32_t value) {
  int at = slot(offset);
  if (at >= 0) entries_[at].value = value;
}

void RegisterTable::reset() {
  for (Entry& e : entries_) e.value = e.definition.resetValue;
}

void UnmodelledAccesses::record(uint32_t address, bool write) {
  total_++;
  for (Entry& e : entries_) {
    if (e.address == address) {
      (write ? e.writes : e.reads)++;
      return;
    }
  }
  Entry e{address};
  (write ? e.writes : e.reads)++;
  entries_.push_back(e);
}

}  // namespace board
