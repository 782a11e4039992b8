// `VmException`, the evaluation error, and `VmExceptionBuilder`, the one way to make one.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/identifier.h"
#include "core/runtime/source.h"
#include "core/runtime/value.h"
#include "core/stack_frame.h"

namespace vyl::core::ast {
class VylNode;
class VylRootNode;
}  // namespace vyl::core::ast

namespace vyl::core::runtime {

class VmObjectLike;
class VmClass;
class VmMap;
class MemberKey;

// A labelled value shown under an error's message ("Value: 1").
struct ProgramValue {
  std::string name;
  Value value;
};

// One positional argument of an error message. Formatting happens when the report is
// rendered, so values keep their kind (an Int is grouped, a class shows its name).
class MessageArgument {
 public:
  enum class Kind { Value, Identifier, Text, ProgramValue, Multiline };

  MessageArgument(Value v) : kind_(Kind::Value), value_(std::move(v)) {}
  MessageArgument(const Identifier* id) : kind_(Kind::Identifier), identifier_(id) {}
  MessageArgument(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
  MessageArgument(const char* text) : kind_(Kind::Text), text_(text) {}
  static MessageArgument ofInt(int64_t i) { return MessageArgument(Value::ofInt(i)); }
  static MessageArgument program(std::string name, Value v) {
    MessageArgument a(std::move(v));
    a.kind_ = Kind::ProgramValue;
    a.text_ = std::move(name);
    return a;
  }
  // Lines joined by LF when formatted (a list of names or suggestions).
  static MessageArgument multiline(std::vector<std::string> lines) {
    MessageArgument a(std::string{});
    a.kind_ = Kind::Multiline;
    a.lines_ = std::move(lines);
    return a;
  }

  Kind kind() const { return kind_; }
  const Value& value() const { return value_; }
  const Identifier* identifier() const { return identifier_; }
  const std::string& text() const { return text_; }  // the text, or a program value's label
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  Kind kind_;
  Value value_;
  const Identifier* identifier_ = nullptr;
  std::string text_;
  std::vector<std::string> lines_;
};

// One element of the language-level stack that an exception records as it unwinds: the node
// that was executing in a frame and the root node of that frame.
struct StackElement {
  const ast::VylNode* location;
  const ast::VylRootNode* target;
};

class VmException : public std::exception {
 public:
  enum class Kind { EvalError, UndefinedValue, Wrapped, Bug, StackOverflow };

  Kind kind() const { return kind_; }
  bool isUndefinedValue() const { return kind_ == Kind::UndefinedValue; }
  bool isBug() const { return kind_ == Kind::Bug; }
  bool isStackOverflow() const { return kind_ == Kind::StackOverflow; }

  // A bundle key when `isExternalMessage`, else the literal text.
  const std::string& message() const { return message_; }
  bool isExternalMessage() const { return isExternalMessage_; }
  const std::vector<MessageArgument>& messageArguments() const { return messageArguments_; }
  const std::vector<ProgramValue>& programValues() const { return programValues_; }
  const ast::VylNode* location() const { return location_; }
  const SourceSection& sourceSection() const { return sourceSection_; }
  const std::optional<std::string>& memberName() const { return memberName_; }
  const std::optional<std::string>& hint() const { return hint_; }
  void setHint(std::string hint) { hint_ = std::move(hint); }
  std::exception_ptr cause() const { return cause_; }
  const Value& receiver() const { return receiver_; }  // for undefined-value errors
  const std::shared_ptr<VmException>& wrappedException() const { return wrapped_; }
  const std::map<const ast::VylRootNode*, StackFrame>& insertedStackFrames() const { return inserted_; }
  // Records a frame to show where `target`'s frames stand (a member whose check failed);
  // replaces an earlier frame under the same target.
  void insertStackFrame(const ast::VylRootNode* target, StackFrame frame) { inserted_[target] = std::move(frame); }
  const std::vector<StackFrame>& leadingStackFrames() const { return leading_; }
  bool forExpressionInput() const { return forExpressionInput_; }
  void setForExpressionInput() { forExpressionInput_ = true; }

  // The frames collected while unwinding, innermost first.
  const std::vector<StackElement>& stackTrace() const { return stackTrace_; }
  // Called by root nodes as the exception leaves them, and by call nodes as it passes them.
  void leaveRoot(const ast::VylRootNode* root) {
    stackTrace_.push_back({pendingLocation_, root});
    pendingLocation_ = nullptr;
  }
  void passCallNode(const ast::VylNode* callNode) { pendingLocation_ = callNode; }

  // The raw message (key or text), for host-side logs; reports are rendered elsewhere.
  const char* what() const noexcept override { return message_.c_str(); }

  static VmException stackOverflow();

 private:
  friend class VmExceptionBuilder;
  VmException() = default;

  Kind kind_ = Kind::EvalError;
  std::string message_;
  bool isExternalMessage_ = false;
  std::vector<MessageArgument> messageArguments_;
  std::vector<ProgramValue> programValues_;
  const ast::VylNode* location_ = nullptr;
  SourceSection sourceSection_;
  std::optional<std::string> memberName_;
  std::optional<std::string> hint_;
  std::exception_ptr cause_;
  Value receiver_;
  std::shared_ptr<VmException> wrapped_;
  std::map<const ast::VylRootNode*, StackFrame> inserted_;
  std::vector<StackFrame> leading_;
  bool forExpressionInput_ = false;
  std::vector<StackElement> stackTrace_;
  const ast::VylNode* pendingLocation_ = nullptr;
};

// Raised when an evaluation is cancelled (its time-out expired). It is not an evaluation
// error and not a host error, so no root node converts it; the evaluator reports it.
struct VmCancelledException {};

class VmExceptionBuilder {
 public:
  VmExceptionBuilder() = default;

  VmExceptionBuilder& evalError(std::string key, std::vector<MessageArgument> args = {});
  VmExceptionBuilder& withExternalMessage(std::string key, std::vector<MessageArgument> args = {}) {
    return evalError(std::move(key), std::move(args));
  }
  VmExceptionBuilder& adhocEvalError(std::string text, std::vector<MessageArgument> args = {});
  VmExceptionBuilder& withMessage(std::string text, std::vector<MessageArgument> args = {}) {
    return adhocEvalError(std::move(text), std::move(args));
  }
  VmExceptionBuilder& bug(std::string text, std::vector<MessageArgument> args = {});
  VmExceptionBuilder& unreachableCode() { return bug("Unreachable code."); }
  VmExceptionBuilder& undefinedValue();
  VmExceptionBuilder& undefinedPropertyValue(const Identifier* name, Value receiver);
  VmExceptionBuilder& withWrappedException(VmException wrapped);
  VmExceptionBuilder& withHint(std::string hint) {
    hint_ = std::move(hint);
    return *this;
  }
  VmExceptionBuilder& withLocation(const ast::VylNode* node);
  VmExceptionBuilder& withOptionalLocation(const ast::VylNode* node) {
    return node ? withLocation(node) : *this;
  }
  VmExceptionBuilder& withSourceSection(SourceSection section) {
    section_ = std::move(section);
    return *this;
  }
  VmExceptionBuilder& withMemberName(std::string name) {
    memberName_ = std::move(name);
    return *this;
  }
  VmExceptionBuilder& withCause(std::exception_ptr cause, std::string causeMessage);
  VmExceptionBuilder& withProgramValue(std::string name, Value value) {
    programValues_.push_back({std::move(name), std::move(value)});
    return *this;
  }
  VmExceptionBuilder& withInsertedStackFrames(std::map<const ast::VylRootNode*, StackFrame> frames) {
    inserted_ = std::move(frames);
    return *this;
  }
  VmExceptionBuilder& withLeadingStackFrames(std::vector<StackFrame> frames) {
    leading_ = std::move(frames);
    return *this;
  }

  // The composite errors several places share (message, arguments and the program value
  // "Value"; the kind is unchanged). A null value gives the `...Value` form with "null".
  VmExceptionBuilder& typeMismatch(const Value& value, VmClass* expected);
  VmExceptionBuilder& typeMismatch(const Value& value, VmClass* expected1, VmClass* expected2);
  // A missing key of a map, and a missing member of an object read by key (a property name
  // gives the property messages).
  VmExceptionBuilder& cannotFindKey(VmMap* map, const Value& key);
  VmExceptionBuilder& cannotFindMember(VmObjectLike* receiver, const MemberKey& key);
  // `isRead`: a property is read (not defined by an object body); `isImplicitReceiver`: the
  // name was written without a receiver.
  VmExceptionBuilder& cannotFindProperty(VmObjectLike* receiver, const Identifier* name, bool isRead,
                                         bool isImplicitReceiver);
  VmExceptionBuilder& cannotFindMethod(const Value& receiver, const Identifier* name, int32_t argumentCount,
                                       bool isImplicitReceiver);

  // Makes the exception; the caller throws it.
  VmException build();

 private:
  VmException::Kind kind_ = VmException::Kind::EvalError;
  std::optional<std::string> message_;
  bool isExternalMessage_ = false;
  std::vector<MessageArgument> args_;
  std::exception_ptr cause_;
  std::optional<std::string> causeMessage_;
  const ast::VylNode* location_ = nullptr;
  SourceSection section_;
  std::optional<std::string> memberName_;
  std::vector<ProgramValue> programValues_;
  std::optional<std::string> hint_;
  std::map<const ast::VylRootNode*, StackFrame> inserted_;
  std::vector<StackFrame> leading_;
  Value receiver_;
  std::shared_ptr<VmException> wrapped_;
};

}  // namespace vyl::core::runtime
