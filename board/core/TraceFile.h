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

  // The next row; nullopt at the end row, at the end of the file, or at a line that is not a row
  // (then error() says which line, and also when the end row does not count the rows before
  // it or a line follows it).
  std::optional<TraceRow> next();
  const std::string& error() const { return error_; }
  // Once next() has given nullopt: the file ended with its end row, so it holds the whole trace.
  // A file that ends without one was cut short.
  bool complete() const { return complete_; }
  uint64_t rows() const { return rows_; }  // read so far

 private:
  TraceFileReader(void* file, std::string path) : file_(file), path_(std::move(path)) {}
  enum class Line { Whole, End, NotALine };
  Line readLine(std::string& line);

  void* file_;  // gzFile
  std::string path_;
  std::string error_;
  uint64_t line_ = 1;
  uint64_t rows_ = 0;
  uint64_t lastSeq_ = 0;
  bool ended_ = false;
  bool lineEnded_ = false;  // the last line read ended with a line end
  bool complete_ = false;
};

}  // namespace board
