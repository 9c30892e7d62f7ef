#pragma once
// A small deterministic generator (SplitMix64) for everything the chip model decides by chance:
// drawing an eye from `dram.seed`, and the runs that fail at a soft edge of the eye. The same seed
// and the same sequence of accesses give the same boot, on every host.
#include <cstdint>

namespace board {

class SeededGenerator {
 public:
  explicit SeededGenerator(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [low, high] (inclusive); low when high < low.
  int between(int low, int high) {
    if (high <= low) return low;
    return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1));
  }
  // True with the given probability (0 never, 1 always).
  bool chance(double probability) {
    if (probability >= 1.0) return true;
    if (probability <= 0.0) return false;
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0) < probability;
  }

 private:
  uint64_t state_;
};

}  // namespace board
