#pragma once
// The platform PCD database behind its PPI: a table of 32-bit function pointers.
#include <cstdint>
#include <map>
#include <set>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiPpis.h"
#include "board/core/Arena32.h"

namespace board {

class PcdDatabase {
 public:
  explicit PcdDatabase(Arena32& arena);
  PCD_PPI* ppi() const { return ppi_; }
  uint64_t get(uint32_t token) const;
  void set(uint32_t token, uint64_t value) { values_[token] = value; }
  // A set through the PPI. A fixed token keeps its value and the set still reports success, as in
  // a platform whose database gives that token number to another, unchangeable value.
  void setThroughPpi(uint32_t token, uint64_t value) {
    if (!fixed_.contains(token)) values_[token] = value;
  }
  void fix(uint32_t token) { fixed_.insert(token); }
  const std::map<uint32_t, uint64_t>& values() const { return values_; }

 private:
  PCD_PPI* ppi_;
  std::map<uint32_t, uint64_t> values_;
  std::set<uint32_t> fixed_;
};

}  // namespace board
