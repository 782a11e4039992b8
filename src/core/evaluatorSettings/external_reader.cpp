// The text form of an external reader record.
#include "core/evaluatorSettings/external_reader.h"

namespace vyl::core::evaluatorSettings {

std::string ExternalReader::toString() const {
  std::string args = "null";
  if (arguments) {
    args = "[";
    for (size_t i = 0; i < arguments->size(); ++i) args += (i ? ", " : "") + (*arguments)[i];  // an empty one too
    args += "]";
  }
  return "ExternalReader[executable=" + executable + ", arguments=" + args +
         ", workingDir=" + (workingDir ? *workingDir : "null") + "]";
}

}  // namespace vyl::core::evaluatorSettings
