// Writes the seed corpora of the harnesses into fuzz/corpus/NAME/, from the board's own builders:
// seeds that reach deep (a whole logo volume, the main volume, the default setup variables) are
// what lets a fuzzer start past the first header check. Run by `scripts/fuzz --seeds`.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qel_fuzz_seeds CORPUS_DIRECTORY\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  for (const fuzzsupport::Seed& seed : fuzzsupport::AllSeeds()) {
    std::filesystem::path dir = root / seed.harness;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()),
              static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "qel_fuzz_seeds: cannot write %s\n", (dir / seed.name).c_str());
      return 1;
    }
  }
  return 0;
}
