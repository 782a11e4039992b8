// Cause chains and the type names and messages of errors of any kind.
#include "core/util/exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/runtime/vm_exception.h"
#include "core/util/io_errors.h"
#include "core/vyl_exception.h"

namespace vyl::core::util {

namespace {

// Inspects errors held as std::exception_ptr, whose type can only be found by rethrowing and
// catching, so each query does that and picks its answer by catch clause. Root lookups repeat the
// single-step cause query, and the root reason is then the message of the error where that walk
// stops. A null pointer is checked before any rethrow, since rethrowing null is undefined.
std::string demangledSimpleName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && name ? name.get() : type.name();
  size_t template_ = full.find('<');
  // Searching backwards from the '<' keeps a "::" inside template arguments from matching:
  // "a::Box<b::C>" finds the one at 1 and gives "Box<b::C>".
  size_t colon = full.rfind("::", template_ == std::string::npos ? std::string::npos : template_);
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

}  // namespace

std::exception_ptr Exceptions::getCause(std::exception_ptr e) {
  if (!e) return nullptr;
  try {
    std::rethrow_exception(e);
  } catch (const runtime::VmException& vm) {
    return vm.cause();
  } catch (const VylException& vyl) {
    return vyl.cause();
  } catch (const std::nested_exception& nested) {
    return nested.nested_ptr();
  } catch (...) {
    return nullptr;
  }
}

std::exception_ptr Exceptions::getRootCause(std::exception_ptr e) {
  // A chain that comes back to an error already seen ends there rather than looping.
  for (int depth = 0; depth < 1000; ++depth) {
    std::exception_ptr cause = getCause(e);
    // Pointer equality catches an error that is its own cause; a longer cycle, such as A to B to
    // A, runs until the 1000-step bound.
    if (!cause || cause == e) return e;
    e = cause;
  }
  return e;
}

std::string Exceptions::getRootReason(std::exception_ptr e) {
  std::optional<std::string> message = getMessage(getRootCause(e));
  return message ? *message : "(unknown reason)";
}

std::optional<std::string> Exceptions::getMessage(std::exception_ptr e) {
  if (!e) return std::nullopt;
  std::string message;
  try {
    std::rethrow_exception(e);
  } catch (const runtime::VmException& vm) {
    message = vm.isBug() ? vm.localizedMessage() : vm.message();
  } catch (const IoError& io) {  // the whole text, past a U+0000 where `what()` ends
    message = io.message();
  } catch (const VylException& vyl) {
    message = vyl.message();
  } catch (const std::exception& other) {
    message = other.what();
  } catch (...) {
    return std::nullopt;
  }
  // Empty text becomes absent here, which lets getRootReason fall back to its placeholder.
  if (message.empty()) return std::nullopt;
  return message;
}

std::string Exceptions::getSimpleTypeName(std::exception_ptr e) {
  if (!e) return "null";
  try {
    std::rethrow_exception(e);
  } catch (const runtime::VmException& vm) {
    return vm.simpleClassName();
  } catch (const std::exception& other) {
    // typeid on a reference to a polymorphic class yields the thrown type, so a std::runtime_error
    // gives "runtime_error", not "exception".
    return demangledSimpleName(typeid(other));
  } catch (...) {
    return "unknown";
  }
}

}  // namespace vyl::core::util
