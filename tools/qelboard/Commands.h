#pragma once

namespace qelboard {

// Exit status: 0 success, 1 failure of the job itself, 2 bad command line or settings.
int Main(int argc, char** argv);

}  // namespace qelboard
