#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace qelboard {

// A file a command reads or writes, with what names it in messages ("--trace", "IMAGE").
struct NamedFile {
  std::string what;
  std::string path;
};

// Before anything is written: no two outputs may be one file, and no output may be an input.
// Files are told apart by device and inode (links, "..", hard links followed), and names that do
// not exist yet by their resolved path. A character device (a terminal, /dev/null) may be named
// more than once: writing it destroys nothing. ExitUsage after "COMMAND: A and B name the same file
// PATH" on ERR when two do; ExitSuccess otherwise.
int CheckFilesApart(const char* command, const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                    std::ostream& err);

// Replaces the file at PATH with BYTES, whole or not at all (board::ReplacingFile: a failure
// leaves what PATH held, a device or FIFO is written as it is). A file that cannot be written ends
// the command: the answer is ExitFailure after "COMMAND: cannot write PATH: REASON" on ERR; a
// written one is ExitSuccess.
int WriteOutputFile(const char* command, const std::string& path, std::span<const uint8_t> bytes,
                    std::ostream& err);

}  // namespace qelboard
