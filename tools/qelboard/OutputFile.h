#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace qelboard {

// Replaces the file at PATH with BYTES. A file that cannot be written ends the command: the
// answer is ExitFailure after "COMMAND: cannot write PATH" on ERR; a written one is ExitSuccess.
int WriteOutputFile(const char* command, const std::string& path, std::span<const uint8_t> bytes,
                    std::ostream& err);

}  // namespace qelboard
