#pragma once

namespace qelboard {

// Runs one qelboard command; the exit statuses are those of ExitStatus.h.
int Main(int argc, char** argv);

}  // namespace qelboard
