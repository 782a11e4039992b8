// The text forms of the command line's errors.
#include "cli/commons/cli_exception.h"

#include <cxxabi.h>

#include <memory>
#include <typeinfo>

#include "core/runtime/vm_exception.h"
#include "core/vyl_exception.h"

namespace vyl::cli::commons {

namespace {

std::string demangle(const char* name) {
  int status = 0;
  // The demangled name is allocated with malloc, so the pointer releases it with free; on a
  // nonzero status the raw name is returned instead.
  std::unique_ptr<char, void (*)(void*)> result(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && result ? std::string(result.get()) : std::string(name);
}

// The line of one error and the error that caused it, if any.
std::pair<std::string, std::exception_ptr> describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const core::VylException& e) {
    return {demangle(typeid(e).name()) + ": " + e.message(), e.cause()};
  } catch (const CliException& e) {
    // This handler must precede the one for std::exception, a base of CliException, which would
    // return no cause and so end the chain here.
    return {demangle(typeid(e).name()) + ": " + e.message(), e.cause()};
  } catch (const core::runtime::VmException& e) {
    return {std::string(e.simpleClassName()) + ": " + e.localizedMessage(), e.cause()};
  } catch (const std::exception& e) {
    return {demangle(typeid(e).name()) + ": " + e.what(), nullptr};
  } catch (...) {
    return {"unknown error", nullptr};
  }
}

}  // namespace

std::string printStackTraceToString(std::exception_ptr error) {
  std::string out;
  bool first = true;
  // The limit of 32 errors ends the loop even if a cause chain leads back to itself; a null error
  // gives an empty string.
  for (int depth = 0; error && depth < 32; ++depth) {
    auto [line, cause] = describe(error);
    out += first ? line : "Caused by: " + line;
    out += '\n';
    first = false;
    error = cause;
  }
  return out;
}

// The trace starts at the wrapped error, so the bug exception itself gets no line.
std::string CliBugException::toString() const { return std::string(what()) + "\n\n" + printStackTraceToString(theCause_); }

}  // namespace vyl::cli::commons
