/*
 * Reads in chunks of up to 64 KiB and judges the size from the bytes received, not from a reported
 * file length.
 */
#include "board/core/BoundedFile.h"

#include <algorithm>
#include <fstream>

namespace board {

FileRead ReadBoundedFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileRead::Unreadable;
  try {
    std::vector<char> chunk(1u << 16);
    while (bytes.size() <= limit) {
      // With a limit of 100000 the requests are 65536 and then 34465 bytes; reaching 100001 proves
      // the file too large.
      uint64_t want = std::min<uint64_t>(chunk.size(), limit + 1 - bytes.size());
      in.read(chunk.data(), static_cast<std::streamsize>(want));
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + in.gcount());
      if (!in) break;
    }
  } catch (const std::exception&) {
    return FileRead::Unreadable;
  }
  if (in.bad()) return FileRead::Unreadable;
  return bytes.size() > limit ? FileRead::TooLarge : FileRead::Read;
}

}  // namespace board
