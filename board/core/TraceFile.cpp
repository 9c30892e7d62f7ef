#include "board/core/TraceFile.h"

#include <zlib.h>

namespace board {

std::unique_ptr<TraceFileReader> TraceFileReader::open(const std::string& path, std::string* error) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  gzbuffer(file, 1u << 17);
  std::unique_ptr<TraceFileReader> reader(new TraceFileReader(file, path));
  std::string header;
  if (!reader->readLine(header) || header + "\n" != TraceCsvHeader) {
    if (error) *error = path + " is not a trace: it does not start with the line " + std::string(TraceCsvHeader.substr(0, TraceCsvHeader.size() - 1));
    return nullptr;
  }
  return reader;
}

TraceFileReader::~TraceFileReader() { gzclose(static_cast<gzFile>(file_)); }

// A line longer than any row is not a row: it is read to its end and refused.
bool TraceFileReader::readLine(std::string& line) {
  line.clear();
  char buffer[256];
  for (;;) {
    if (!gzgets(static_cast<gzFile>(file_), buffer, sizeof buffer)) return !line.empty();
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
}

std::optional<TraceRow> TraceFileReader::next() {
  std::string line;
  if (!readLine(line)) {
    int status = Z_OK;
    const char* message = gzerror(static_cast<gzFile>(file_), &status);
    if (status != Z_OK && status != Z_STREAM_END) error_ = path_ + ": " + message;
    return std::nullopt;
  }
  line_++;
  std::optional<TraceRow> row = ParseTraceRow(line);
  if (!row) error_ = path_ + ": line " + std::to_string(line_) + " is not a trace row";
  return row;
}

}  // namespace board
