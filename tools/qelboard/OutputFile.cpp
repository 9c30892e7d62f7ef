/*
 * Writes a whole buffer to a file and turns the stream's final state into an exit status.
 */
#include "tools/qelboard/OutputFile.h"

#include <fstream>

#include "tools/qelboard/ExitStatus.h"

namespace qelboard {

int WriteOutputFile(const char* command, const std::string& path, std::span<const uint8_t> bytes,
                    std::ostream& err) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the single test below also catches errors that appear only
  // then.
  out.close();
  if (!out) {
    err << command << ": cannot write " << path << "\n";
    return ExitFailure;
  }
  return ExitSuccess;
}

}  // namespace qelboard
