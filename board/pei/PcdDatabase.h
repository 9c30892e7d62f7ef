#pragma once
// The platform PCD database behind its PPI: a table of 32-bit function pointers.
#include <cstdint>
#include <map>

#include "QelEarlyVideo/QelEarlyVideoPeim/pi/PiPpis.h"
#include "board/core/Arena32.h"

namespace board {

class PcdDatabase {
 public:
  explicit PcdDatabase(Arena32& arena);
  PCD_PPI* ppi() const { return ppi_; }
  uint64_t get(uint32_t token) const;
  void set(uint32_t token, uint64_t value) { values_[token] = value; }
  const std::map<uint32_t, uint64_t>& values() const { return values_; }

 private:
  PCD_PPI* ppi_;
  std::map<uint32_t, uint64_t> values_;
};

}  // namespace board
