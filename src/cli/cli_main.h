// Program entry of the command line: turns the argument vector into an exit code.
#pragma once

namespace vyl::cli {

int cliMain(int argc, char** argv);

}  // namespace vyl::cli
