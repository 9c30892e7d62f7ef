#pragma once
// The addresses around one address that a set of decoders all decide the same way, narrowed by
// each comparison with a range: what lets a route through the PCI tree, or a memory bus's last
// lookup, be kept for every address of the span.
#include <algorithm>
#include <cstdint>

namespace board {

// The addresses around `address` for which every decoder asked so far gives the same answer.
class DecodeSpan {
 public:
  explicit DecodeSpan(uint64_t address, uint64_t last = 0xFFFFFFFFu) : address_(address), last_(last) {}
  // A decoder compares the address with [base, limit]; true when the address is inside.
  bool compare(uint64_t base, uint64_t limit) {
    if (address_ < base) {
      last_ = std::min(last_, base - 1);
      return false;
    }
    if (address_ > limit) {
      first_ = std::max(first_, limit + 1);
      return false;
    }
    first_ = std::max(first_, base);
    last_ = std::min(last_, limit);
    return true;
  }
  uint64_t first() const { return first_; }
  uint64_t last() const { return last_; }

 private:
  uint64_t address_;
  uint64_t first_ = 0;
  uint64_t last_;
};

}  // namespace board
