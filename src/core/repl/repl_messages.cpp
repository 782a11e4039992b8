// The REPL's request and response records and their text forms.
#include "core/repl/repl_messages.h"

#include <cxxabi.h>

#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::repl {

namespace {

const char* boolText(bool b) { return b ? "true" : "false"; }

std::string demangle(const char* name) {
  int status = 0;
  // The demangler allocates its result with malloc, so it is copied into a string and then
  // released with free. On failure the mangled name is used instead, and freeing a null pointer
  // does nothing.
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && readable ? readable : name;
  std::free(readable);
  return result;
}

const char* responseKindName(ReplResponse::Kind kind) {
  switch (kind) {
    case ReplResponse::Kind::EvalSuccess: return "EvalSuccess";
    case ReplResponse::Kind::EvalError: return "EvalError";
    case ReplResponse::Kind::InternalError: return "InternalError";
    case ReplResponse::Kind::InvalidRequest: return "InvalidRequest";
  }
  // Reached only for a value outside the cases above.
  return "?";
}

const char* responseFieldName(ReplResponse::Kind kind) {
  switch (kind) {
    case ReplResponse::Kind::EvalSuccess: return "result";
    case ReplResponse::Kind::InternalError: return "cause";
    // Covers EvalError and InvalidRequest; a newly added kind would also be labelled "message"
    // unless it gets its own case.
    default: return "message";
  }
}

}  // namespace

ReplRequest::ReplRequest(Kind kind, std::string id) : kind_(kind), id_(std::move(id)) {
  // Tests the member, because the parameter has already been moved from. As the base is
  // constructed first, Eval, Load and Reset all reject an empty identifier here.
  if (id_.empty()) throw std::invalid_argument("A REPL request needs a non-empty identifier.");
}

ReplRequest::Eval::Eval(std::string id, std::string text, bool evalDefinitions, bool forceResults)
    : ReplRequest(Kind::Eval, std::move(id)),
      text_(std::move(text)),
      evalDefinitions_(evalDefinitions),
      forceResults_(forceResults) {}

std::string ReplRequest::Eval::toString() const {
  // The identifier is left out and the text is unquoted: `Eval(text=1 +
  // 1,evalDefinitions=true,forceResults=false)`.
  return "Eval(text=" + text_ + ",evalDefinitions=" + boolText(evalDefinitions_) +
         ",forceResults=" + boolText(forceResults_) + ")";
}

ReplRequest::Load::Load(std::string id, util::Uri url) : ReplRequest(Kind::Load, std::move(id)), url_(std::move(url)) {}

std::string ReplRequest::Load::toString() const { return "Load(url=" + url_.toString() + ")"; }

ReplRequest::Reset::Reset(std::string id) : ReplRequest(Kind::Reset, std::move(id)) {}

std::string ReplRequest::Reset::toString() const { return "Reset()"; }

std::string ReplResponse::toString() const {
  return std::string(responseKindName(kind_)) + "(" + responseFieldName(kind_) + "=" + text_ + ")";
}

ReplResponse::InternalError::InternalError(std::exception_ptr cause)
    : ReplResponse(Kind::InternalError, describeFailure(cause)), cause_(std::move(cause)) {}

std::string describeFailure(const std::exception_ptr& failure) {
  // Rethrowing a null pointer is not allowed, so it is answered before the try block.
  if (!failure) return "unknown failure";
  try {
    // An exception_ptr gives no direct access to its exception; rethrowing it lets the handlers
    // pick it out by type, and none of them lets it escape.
    std::rethrow_exception(failure);
  } catch (const runtime::VmException& e) {
    // An external message is turned into text by `ErrorMessages::create` with its arguments; any
    // other is already the text.
    std::string message =
        e.isExternalMessage() ? runtime::ErrorMessages::create(e.message(), e.messageArguments()) : e.message();
    return demangle(typeid(e).name()) + ": " + message;
  } catch (const std::exception& e) {
    // `typeid` on the reference yields the dynamic type, so a std::runtime_error is reported under
    // its own name.
    return demangle(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace vyl::core::repl
