// The internal error of runners whose subsystems are still to come.
#include "cli/pending_runners.h"

#include "core/vyl_exception.h"

namespace vyl::cli {

void PendingRunner::doRun() {
  throw core::VylBugException("`" + command_ + "` needs " + missing_ + ", which is not built yet.", nullptr);
}

}  // namespace vyl::cli
