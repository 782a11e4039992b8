// The evaluation errors raised by the helpers of this folder, all thrown from one function.
#include "core/util/evaluation_error.h"

#include <utility>

namespace vyl::core::util {

HelperEvaluationError::HelperEvaluationError(std::string key, std::string message,
                                             std::vector<std::int64_t> arguments)
    : std::runtime_error(std::move(message)), key_(std::move(key)), arguments_(std::move(arguments)) {}

void raiseEvaluationError(std::string_view key, std::string message,
                          std::initializer_list<std::int64_t> arguments) {
  throw HelperEvaluationError(std::string(key), std::move(message), std::vector<std::int64_t>(arguments));
}

void raiseCollectionTooLarge() {
  raiseEvaluationError("", "Collection too large: a List, Set or Map holds at most 2147483647 elements.");
}

}  // namespace vyl::core::util
