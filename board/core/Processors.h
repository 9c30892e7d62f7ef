#pragma once
// The processors' architectural state that the module touches: the interrupt flag of the boot
// processor and register MM7 of every processor.
#include <cstdint>
#include <vector>

namespace board {

class Processors {
 public:
  explicit Processors(unsigned applicationProcessors) : mm7_(applicationProcessors + 1, 0) {}
  unsigned count() const { return static_cast<unsigned>(mm7_.size()); }
  unsigned current() const { return current_; }
  void setCurrent(unsigned index) { current_ = index; }
  uint64_t mm7(unsigned index) const { return mm7_.at(index); }
  void setMm7(unsigned index, uint64_t value) { mm7_.at(index) = value; }
  bool interruptsEnabled() const { return interruptsEnabled_; }
  void setInterruptsEnabled(bool on) { interruptsEnabled_ = on; }

 private:
  std::vector<uint64_t> mm7_;
  unsigned current_ = 0;
  bool interruptsEnabled_ = true;
};

}  // namespace board
