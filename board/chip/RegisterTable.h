#pragma once
// A block of 32-bit device registers described as a table, the way device models list each
// register once with its reset value, the bits a write may change, and hooks for what a read
// shows or a write sets off. A register that the table does not hold is not modelled: the block
// that owns the table counts such accesses instead of quietly storing them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace board {

// One register, declared fluently: Register(0x60, "MC 0x60 interface").onWrite(...).
struct RegisterDefinition {
  uint32_t offset = 0;  // byte offset in the block, a multiple of 4
  std::string name;
  uint32_t resetValue = 0;
  // Bits a write changes; the others keep what the register holds (read-only or status bits).
  uint32_t writableMask = 0xFFFFFFFFu;
  // What a read returns, from what the register holds; unset: the held value.
  std::function<uint32_t(uint32_t held)> readHook;
  // After a write has landed: the held value before it and the whole value written.
  std::function<void(uint32_t before, uint32_t written)> writeHook;
  // Takes writes while its block is closed (a second key).
  bool takesWritesWhileClosed = false;

  RegisterDefinition&& resetsTo(uint32_t value) && { resetValue = value; return std::move(*this); }
  RegisterDefinition&& writable(uint32_t mask) && { writableMask = mask; return std::move(*this); }
  RegisterDefinition&& readOnly() && { writableMask = 0; return std::move(*this); }
  RegisterDefinition&& onRead(std::function<uint32_t(uint32_t)> hook) && {
    readHook = std::move(hook);
    return std::move(*this);
  }
  RegisterDefinition&& onWrite(std::function<void(uint32_t, uint32_t)> hook) && {
    writeHook = std::move(hook);
    return std::move(*this);
  }
  RegisterDefinition&& unguarded() && { takesWritesWhileClosed = true; return std::move(*this); }
};

inline RegisterDefinition Register(uint32_t offset, std::string name) {
  RegisterDefinition definition;
  definition.offset = offset;
  definition.name = std::move(name);
  return definition;
}

class RegisterTable {
 public:
  static constexpr uint32_t Capacity = 0x1000;  // bytes of offsets a table can describe

  // A second definition at the same offset replaces the first: a chip class that behaves
  // differently at a register defines it again after the common table.
  void define(RegisterDefinition definition);
  bool holds(uint32_t offset) const { return slot(offset) >= 0; }
  const RegisterDefinition* definition(uint32_t offset) const;

  // The value a read sees (hooks included); only for registers the table holds.
  uint32_t read(uint32_t offset) const;
  // Merges the written lanes under the writable mask, then runs the write hook.
  void write(uint32_t offset, uint32_t value, uint32_t laneMask);
  // What the register holds, without hooks; and a model's own change of it (status bits).
  uint32_t held(uint32_t offset) const;
  void setHeld(uint32_t offset, uint32_t value);
  // Every register back to its reset value.
  void reset();

 private:
  int slot(uint32_t offset) const {
    return offset < Capacity ? index_[offset / 4] : -1;
  }
  struct Entry {
    RegisterDefinition definition;
    uint32_t value;
  };
  std::vector<Entry> entries_;
  std::array<int16_t, Capacity / 4> index_ = MakeEmptyIndex();
  static std::array<int16_t, Capacity / 4> MakeEmptyIndex() {
    std::array<int16_t, Capacity / 4> index{};
    index.fill(-1);
    return index;
  }
};

// Accesses to chip registers that no model implements, by chip address, for the report: a typo in
// a register number shows up here instead of reading 0.
class UnmodelledAccesses {
 public:
  struct Entry {
    uint32_t address;
    uint64_t reads = 0;
    uint64_t writes = 0;
  };
  void record(uint32_t address, bool write);
  const std::vector<Entry>& entries() const { return entries_; }  // in order of first access
  uint64_t total() const { return total_; }

 private:
  std::vector<Entry> entries_;
  uint64_t total_ = 0;
};

}  // namespace board
