// The `vyl` program.
#include "cli/cli_main.h"

int main(int argc, char** argv) { return vyl::cli::cliMain(argc, argv); }
