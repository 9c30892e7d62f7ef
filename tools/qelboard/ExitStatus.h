#pragma once

namespace qelboard {

// Every qelboard command ends with one of these: 0 success, 1 the job itself failed (an output
// could not be written, a section did not decode), 2 a bad command line, setting or input file.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

}  // namespace qelboard
