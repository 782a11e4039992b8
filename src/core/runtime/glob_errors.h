// Errors of glob expansion that evaluation and import analysis report in the same words.
#pragma once

#include <string>

#include "core/runtime/vm_exception.h"
#include "core/util/uri.h"

namespace vyl::core::runtime {

// The error of a glob whose scheme cannot list its elements: `pattern` as the caller shows it,
// and the scheme of `resolved`, the URI whose key or reader refused. The builder carries the
// location.
VmException cannotGlobUri(VmExceptionBuilder& builder, const std::string& pattern, const util::Uri& resolved);

}  // namespace vyl::core::runtime
