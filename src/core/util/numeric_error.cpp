// The single place where the numeric helpers raise their evaluation errors.
#include "core/util/numeric_error.h"

namespace vyl::core::util {

void raiseNumericError(std::string key, std::vector<NumericError::Argument> arguments) {
  throw NumericError(std::move(key), std::move(arguments));
}

void raiseIntegerOverflow() { raiseNumericError("integerOverflow"); }

}  // namespace vyl::core::util
