// Errors of glob expansion shared by evaluation and import analysis.
#include "core/runtime/glob_errors.h"

namespace vyl::core::runtime {

VmException cannotGlobUri(VmExceptionBuilder& builder, const std::string& pattern, const util::Uri& resolved) {
  return builder.evalError("cannotGlobUri", {pattern, resolved.scheme().value_or("")}).build();
}

}  // namespace vyl::core::runtime
