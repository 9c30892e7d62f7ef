#pragma once
// The seeds of every harness, built from the board's own volume builders and variable defaults.
// Each harness declares the layout of its input beside its LLVMFuzzerTestOneInput; the seeds here
// follow those layouts.
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

struct Seed {
  std::string harness;
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Seed> AllSeeds();

}  // namespace fuzzsupport
