// Entering and closing an evaluation context.
#include "core/runtime/vm_context.h"

#include <stdexcept>

#include "core/runtime/vm_value_tracker.h"

namespace vyl::core::runtime {

namespace {
thread_local VmContext* currentContext = nullptr;
}

VmContext::VmContext() : nodeArena_(std::make_unique<ast::NodeArena>()) {}

VmContext::~VmContext() { close(); }

void VmContext::close() {
  if (closed_) return;
  closed_ = true;
  cycleRegistry_.clearAll();  // values first: they may point at nodes, never the reverse
  valueTrackerFactory_.reset();
  nodeArena_.reset();
}

VmValueTrackerFactory& VmContext::valueTrackerFactory() {
  if (closed_) throw std::logic_error("The evaluation context has already been closed.");
  if (!valueTrackerFactory_) valueTrackerFactory_ = std::make_unique<VmValueTrackerFactory>(*nodeArena_);
  return *valueTrackerFactory_;
}

VmContext* VmContext::current() { return currentContext; }

VmContext::Enter::Enter(VmContext& context)
    : previous_(currentContext),
      registry_(&context.cycleRegistry_),
      arena_(context.nodeArena_.get()),
      cancellation_(&context.cancelled_) {
  if (context.closed_) throw std::logic_error("The evaluation context has already been closed.");
  currentContext = &context;
}

VmContext::Enter::~Enter() { currentContext = previous_; }

}  // namespace vyl::core::runtime
