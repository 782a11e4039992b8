// Resolving a settings path against the directory of the settings file.
#include "core/stdlib/evaluatorsettings/evaluator_settings_nodes.h"

#include "core/runtime/vm_string.h"
#include "core/util/path_resolver.h"
#include "core/util/uri.h"

namespace vyl::core::stdlib::evaluatorsettings {

// Resolves a path from the settings against the directory that holds the settings file. The
// operands are evaluated in order and their types checked before they are read as strings and a
// boolean. The base URI is then reduced to its directory, and the resolver for the requested
// system does the rest, whichever system this runs on.
Value EvaluatorSettingsNodes::resolvePath::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value baseUri = arg1Node_->executeGeneric(frame);
  Value path = arg2Node_->executeGeneric(frame);
  Value forWindows = arg3Node_->executeGeneric(frame);
  if (!receiver.isKind(runtime::HeapKind::Typed) || !baseUri.isString() || !path.isString() || !forWindows.isBoolean())
    fallback(receiver, baseUri, path, forWindows);
  std::string base = baseUri.asString()->toUtf8();
  util::Uri directory;
  try {
    // Resolving "." drops the last segment: `/a/b/c` becomes `/a/b/`.
    directory = util::Uri::parse(base).resolve(util::Uri::parse("."));
  } catch (const util::UriSyntaxException&) {
    throw exceptionBuilder().evalError("invalidUri", {base}).build();
  }
  const util::PathResolver& resolver = forWindows.asBoolean() ? util::PathResolver::windows() : util::PathResolver::posix();
  return Value::ofString(runtime::VmString::fromUtf8(resolver.resolvePath(directory, path.asString()->toUtf8())));
}

}  // namespace vyl::core::stdlib::evaluatorsettings
