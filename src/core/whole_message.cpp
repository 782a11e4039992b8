// The whole text of a failure of the core.
#include "core/whole_message.h"

#include "core/util/host_errors.h"
#include "core/util/io_errors.h"
#include "core/util/uri.h"
#include "core/vyl_exception.h"

namespace vyl::core {

// The object's dynamic type picks the branch, so callers may pass a plain `std::exception`
// reference. Casting pointers gives null on a mismatch, where a reference cast would throw.
// `VylBugException` is caught by the first test.
std::string wholeMessage(const std::exception& e) {
  if (const auto* vyl = dynamic_cast<const VylException*>(&e)) return vyl->message();
  if (const auto* argument = dynamic_cast<const util::IllegalArgumentError*>(&e)) return argument->message();
  if (const auto* syntax = dynamic_cast<const util::UriSyntaxException*>(&e)) return syntax->message();
  if (const auto* io = dynamic_cast<const util::IoError*>(&e)) return io->message();
  return e.what();
}

}  // namespace vyl::core
