/*
 * Passes the command line to qelboard::Main and exits with its result.
 */
#include "tools/qelboard/Commands.h"

int main(int argc, char** argv) { return qelboard::Main(argc, argv); }
