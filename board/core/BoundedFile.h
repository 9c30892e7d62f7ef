#pragma once
// A whole file read into memory, up to a size the reader names. Reading stops one byte past it,
// so that a source that never ends (a device such as /dev/zero) is refused like any file too
// large instead of filling the host's memory; a directory or a failing read is unreadable.
#include <cstdint>
#include <string>
#include <vector>

namespace board {

enum class FileRead { Read, Unreadable, TooLarge };

// `bytes` holds what was read (at most `limit` + 1 bytes, whatever the answer).
FileRead ReadBoundedFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes);

}  // namespace board
