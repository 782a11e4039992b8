// The command line's entry point. The full command tree is built by the command-line
// front end; until then only `--version` is understood.
#include "cli/cli_main.h"

#include <cstdio>
#include <string_view>

#include "core/release.h"

namespace vyl::cli {

int cliMain(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "-v")) {
    std::printf("%s\n", core::Release::current().versionInfo.c_str());
    return 0;
  }
  std::fprintf(stderr, "vyl: the command line is not built yet; only `vyl --version` works.\n");
  return 1;
}

}  // namespace vyl::cli
