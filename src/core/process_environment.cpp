// The process environment.
#include "core/process_environment.h"

#include "core/util/io_utils.h"

extern char** environ;

namespace vyl::core {

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    // Names are text to the evaluation: `env:*` lists them and `env:` URIs name them decoded, so
    // a name that is no UTF-8 is decoded here with replacement, or its listed entry could not be
    // read back.
    if (eq != std::string::npos) env.emplace(util::IoUtils::decodeUtf8(entry.substr(0, eq)), entry.substr(eq + 1));
  }
  return env;
}

}  // namespace vyl::core
