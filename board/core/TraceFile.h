#pragma once
// Reads a trace file back row by row, plain CSV or gzip-compressed (zlib reads both, and every
// member of a gzip file written in chunks), without holding more than one line.
#include <memory>
#include <optional>
#include <string>

#include "board/core/TraceCsv.h"

namespace board {

class TraceFileReader {
 public:
  // Null with `error` set when the file cannot be opened or does not start with the header.
  static std::unique_ptr<TraceFileReader> open(const std::string& path, std::string* error);
  ~TraceFileReader();
  TraceFileReader(const TraceFileReader&) = delete;
  TraceFileReader& operator=(const TraceFileReader&) = delete;

  // The next row; nullopt at the end of the file, or at a line that is not a row (then error()
  // says which line).
  std::optional<TraceRow> next();
  const std::string& error() const { return error_; }

 private:
  TraceFileReader(void* file, std::string path) : file_(file), path_(std::move(path)) {}
  enum class Line { Whole, End, NotALine };
  Line readLine(std::string& line);

  void* file_;  // gzFile
  std::string path_;
  std::string error_;
  uint64_t line_ = 1;
};

}  // namespace board
