// `ExternalReader`: the executable, arguments and working directory of an external reader process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vyl::core::evaluatorSettings {

struct ExternalReader {
  std::string executable;
  std::optional<std::vector<std::string>> arguments;  // absent is not the same setting as an empty list
  std::optional<std::string> workingDir;

  bool operator==(const ExternalReader&) const = default;
  auto operator<=>(const ExternalReader&) const = default;
  // "ExternalReader[executable=..., arguments=[...], workingDir=...]", an absent value as "null"
  std::string toString() const;
};

// "{scheme=ExternalReader[...], ...}" of a map from scheme to reader, in its iteration order.
template <class Map>
std::string readersText(const Map& readers) {
  std::string out = "{";
  bool first = true;
  for (const auto& [scheme, reader] : readers) {
    out += (first ? "" : ", ") + scheme + "=" + reader.toString();
    first = false;
  }
  return out + "}";
}

}  // namespace vyl::core::evaluatorSettings
