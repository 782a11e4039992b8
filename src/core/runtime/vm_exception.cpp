// Building evaluation exceptions.
#include "core/runtime/vm_exception.h"

#include <stdexcept>

#include "core/ast/vyl_node.h"

namespace vyl::core::runtime {

VmException VmException::stackOverflow() {
  VmException e;
  e.kind_ = Kind::StackOverflow;
  e.message_ = "stackOverflow";
  e.isExternalMessage_ = true;
  return e;
}

VmExceptionBuilder& VmExceptionBuilder::evalError(std::string key, std::vector<MessageArgument> args) {
  message_ = std::move(key);
  args_ = std::move(args);
  isExternalMessage_ = true;
  return *this;
}

VmExceptionBuilder& VmExceptionBuilder::adhocEvalError(std::string text, std::vector<MessageArgument> args) {
  message_ = std::move(text);
  args_ = std::move(args);
  isExternalMessage_ = false;
  return *this;
}

VmExceptionBuilder& VmExceptionBuilder::bug(std::string text, std::vector<MessageArgument> args) {
  kind_ = VmException::Kind::Bug;
  message_ = std::move(text);
  args_ = std::move(args);
  isExternalMessage_ = false;
  return *this;
}

VmExceptionBuilder& VmExceptionBuilder::undefinedValue() {
  kind_ = VmException::Kind::UndefinedValue;
  return evalError("undefinedValue");
}

VmExceptionBuilder& VmExceptionBuilder::undefinedPropertyValue(const Identifier* name, Value receiver) {
  kind_ = VmException::Kind::UndefinedValue;
  receiver_ = std::move(receiver);
  return evalError("undefinedPropertyValue", {MessageArgument(name)});
}

VmExceptionBuilder& VmExceptionBuilder::withWrappedException(VmException wrapped) {
  kind_ = VmException::Kind::Wrapped;
  wrapped_ = std::make_shared<VmException>(std::move(wrapped));
  return *this;
}

VmExceptionBuilder& VmExceptionBuilder::withLocation(const ast::VylNode* node) {
  location_ = node;
  section_ = node->getSourceSection();
  return *this;
}

VmExceptionBuilder& VmExceptionBuilder::withCause(std::exception_ptr cause, std::string causeMessage) {
  cause_ = std::move(cause);
  causeMessage_ = std::move(causeMessage);
  return *this;
}

VmException VmExceptionBuilder::build() {
  if (!message_) {
    if (!cause_) throw std::logic_error("No message set.");
    message_ = causeMessage_ && !causeMessage_->empty() ? *causeMessage_ : "None (cause has no message)";
  }
  VmException e;
  e.kind_ = kind_;
  e.message_ = *message_;
  e.isExternalMessage_ = isExternalMessage_;
  e.messageArguments_ = args_;
  e.programValues_ = programValues_;
  e.location_ = location_;
  e.sourceSection_ = section_;
  e.memberName_ = memberName_;
  e.hint_ = hint_;
  e.cause_ = cause_;
  e.receiver_ = receiver_;
  e.wrapped_ = wrapped_;
  e.inserted_ = inserted_;
  e.leading_ = leading_;
  return e;
}

}  // namespace vyl::core::runtime
