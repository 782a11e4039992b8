// The single place where the numeric helpers raise their evaluation errors.
#include "core/util/numeric_error.h"

namespace vyl::core::util {

namespace {

// Turns a key and typed arguments into a VM exception, converting each argument by the type it
// holds. `NumericError` passes that exception to its base and keeps the key and arguments beside
// it; the raise functions throw the finished object.
runtime::VmException build(const std::string& key, const std::vector<NumericError::Argument>& arguments) {
  std::vector<runtime::MessageArgument> args;
  for (const NumericError::Argument& a : arguments) {
    if (const int64_t* i = std::get_if<int64_t>(&a)) {
      args.push_back(runtime::MessageArgument::ofInt(*i));
    } else if (const double* d = std::get_if<double>(&a)) {
      args.push_back(runtime::MessageArgument(runtime::Value::ofFloat(*d)));
    } else {
      args.push_back(runtime::MessageArgument(std::get<std::string>(a)));
    }
  }
  return runtime::VmExceptionBuilder().evalError(key, std::move(args)).build();
}

}  // namespace

// The base is initialised before the members, so `build` reads both parameters before they are
// moved from.
NumericError::NumericError(std::string key, std::vector<Argument> arguments)
    : runtime::VmException(build(key, arguments)), key_(std::move(key)), arguments_(std::move(arguments)) {}

void raiseNumericError(std::string key, std::vector<NumericError::Argument> arguments) {
  throw NumericError(std::move(key), std::move(arguments));
}

void raiseIntegerOverflow() { raiseNumericError("integerOverflow"); }

}  // namespace vyl::core::util
