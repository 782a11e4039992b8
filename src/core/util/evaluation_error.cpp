// The evaluation errors raised by the helpers of this folder, all thrown from one function.
#include "core/util/evaluation_error.h"

#include <utility>

namespace vyl::core::util {

namespace {

// Turns the helper's key, text and Int arguments into the base exception: a non-empty key goes to
// the builder with the arguments, without the English text.
runtime::VmException build(const std::string& key, const std::string& message, const std::vector<std::int64_t>& arguments) {
  std::vector<runtime::MessageArgument> args;
  for (std::int64_t a : arguments) args.push_back(runtime::MessageArgument::ofInt(a));
  runtime::VmExceptionBuilder builder;
  // An empty key selects the literal message; the arguments are then dropped.
  if (key.empty()) return builder.adhocEvalError(message).build();
  return builder.evalError(key, std::move(args)).build();
}

}  // namespace

// The base is initialized before the members, so `build` reads the parameters before they are
// moved from.
HelperEvaluationError::HelperEvaluationError(std::string key, std::string message,
                                             std::vector<std::int64_t> arguments)
    : runtime::VmException(build(key, message, arguments)),
      key_(std::move(key)),
      englishMessage_(std::move(message)),
      arguments_(std::move(arguments)) {}

void raiseEvaluationError(std::string_view key, std::string message,
                          std::initializer_list<std::int64_t> arguments) {
  // Copied because the list's backing array does not outlive the throw.
  throw HelperEvaluationError(std::string(key), std::move(message), std::vector<std::int64_t>(arguments));
}

void raiseCollectionTooLarge() {
  // The limit is spelled out here, so it must change together with `MAX_COLLECTION_SIZE`.
  raiseEvaluationError("", "Collection too large: a List, Set or Map holds at most 2147483647 elements.");
}

}  // namespace vyl::core::util
