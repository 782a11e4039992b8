// The per-thread flags of type checks.
#include "core/runtime/vm_local_context.h"

namespace vyl::core::runtime {

constinit thread_local VmLocalContext VmLocalContext::current_;

}  // namespace vyl::core::runtime
