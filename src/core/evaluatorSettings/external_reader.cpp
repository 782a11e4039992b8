// The text form of an external reader record.
#include "core/evaluatorSettings/external_reader.h"

namespace vyl::core::evaluatorSettings {

std::string ExternalReader::toString() const {
  std::string args;
  for (const std::string& a : arguments) args += (args.empty() ? "" : ", ") + a;
  return "ExternalReader[executable=" + executable + ", arguments=[" + args +
         "], workingDir=" + (workingDir ? *workingDir : "null") + "]";
}

}  // namespace vyl::core::evaluatorSettings
