// `processEnvironment`: the whole environment of the process, as modules see it through `env:`.
#pragma once

#include <map>
#include <string>

namespace vyl::core {

std::map<std::string, std::string> processEnvironment();

}  // namespace vyl::core
