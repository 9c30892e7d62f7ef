#include "board/core/TraceFile.h"

#include <zlib.h>

#include <cstring>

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
  if (reader->readLine(header) != Line::Whole || header + "\n" != TraceCsvHeader) {
    if (error) *error = path + " is not a trace: it does not start with the line " + std::string(TraceCsvHeader.substr(0, TraceCsvHeader.size() - 1));
    return nullptr;
  }
  return reader;
}

TraceFileReader::~TraceFileReader() { gzclose(static_cast<gzFile>(file_)); }

// One line per read: a buffer with room for the longest row and its line end takes any row
// whole, so a read that fills it without a line end is a line longer than any row. zlib's line
// read stops only at a line end, so a NUL inside a line shows as a string shorter than what was
// consumed; such a line is no row either. Both are refused at once rather than read to their end:
// a source without line ends (a device, a huge binary file) would otherwise be read for ever.
TraceFileReader::Line TraceFileReader::readLine(std::string& line) {
  gzFile file = static_cast<gzFile>(file_);
  char buffer[TraceCsvRowMax + 3];  // the longest row, a carriage return, a line end, the NUL
  z_off_t before = gztell(file);
  if (!gzgets(file, buffer, sizeof buffer)) return Line::End;
  size_t length = std::strlen(buffer);
  if (static_cast<z_off_t>(length) != gztell(file) - before) return Line::NotALine;
  line.assign(buffer, length);
  lineEnded_ = !line.empty() && line.back() == '\n';
  if (lineEnded_) {
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
  } else if (length == sizeof buffer - 1) {
    return Line::NotALine;
  }
  return Line::Whole;
}

std::optional<TraceRow> TraceFileReader::next() {
  if (ended_) return std::nullopt;
  std::string line;
  Line read = readLine(line);
  if (read == Line::End) {
    ended_ = true;
    int status = Z_OK;
    const char* message = gzerror(static_cast<gzFile>(file_), &status);
    if (status != Z_OK && status != Z_STREAM_END) error_ = path_ + ": " + message;
    return std::nullopt;
  }
  line_++;
  std::optional<TraceRow> row;
  if (read == Line::Whole) row = ParseTraceRow(line);
  if (row) {
    rows_++;
    lastSeq_ = row->seq;
    return row;
  }
  ended_ = true;
  std::optional<TraceEnd> end = read == Line::Whole ? ParseTraceEnd(line) : std::nullopt;
  if (!end && read == Line::Whole && !lineEnded_) {
    error_ = path_ + ": line " + std::to_string(line_) + " stops in the middle: the trace was cut short";
  } else if (!end) {
    error_ = path_ + ": line " + std::to_string(line_) + " is not a trace row";
  } else if (end->rows != rows_ || (rows_ != 0 && end->nextSeq != lastSeq_ + 1)) {
    error_ = path_ + ": line " + std::to_string(line_) + " ends a trace of " + std::to_string(end->rows) +
             " rows up to " + std::to_string(end->nextSeq) + ", but the file holds " + std::to_string(rows_) + " rows" +
             (rows_ != 0 ? " up to " + std::to_string(lastSeq_ + 1) : "");
  } else if (readLine(line) != Line::End) {
    error_ = path_ + ": line " + std::to_string(line_ + 1) + " follows the end row";
  } else {
    complete_ = true;
  }
  return std::nullopt;
}

}  // namespace board
