// `ExternalReader`: the executable, arguments and working directory of an external reader process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vyl::core::evaluatorSettings {

struct ExternalReader {
  std::string executable;
  std::vector<std::string> arguments;
  std::optional<std::string> workingDir;

  bool operator==(const ExternalReader&) const = default;
  auto operator<=>(const ExternalReader&) const = default;
  // "ExternalReader[executable=..., arguments=[...], workingDir=...]"
  std::string toString() const;
};

}  // namespace vyl::core::evaluatorSettings
