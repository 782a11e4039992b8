// Program entry of the command line: runs the command tree under the exit policy.
#pragma once

#include <functional>

namespace vyl::cli {

// Runs `block` under the exit policy and answers the process's exit code: 0 when it returns;
// a test exception's code silently; another command-line error's code after printing its
// message (to standard output for code 0); 1 after the bug report for any other error.
int cliMain(const std::function<int()>& block);

// `vyl` itself: the command tree over the argument vector.
int cliMain(int argc, char** argv);

}  // namespace vyl::cli
