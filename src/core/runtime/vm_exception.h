// `VmException`, the evaluation error, and `VmExceptionBuilder`, the one way to make one.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/identifier.h"
#include "core/runtime/source.h"
#include "core/runtime/value.h"
#include "core/stack_frame.h"
#include "core/stack_frame_transformer.h"

namespace vyl::core::ast {
class VylNode;
class VylRootNode;
}  // namespace vyl::core::ast

namespace vyl::core::util {
class AnsiStringBuilder;
}

namespace vyl::core::runtime {

class VmObjectLike;
class VmClass;
class VmMap;
class MemberKey;
class PathElement;
using ConverterPath = std::vector<PathElement>;

// Writes a message or a hint straight into the report's builder. The flag is the report
// renderer's `withPowerAssertions`: only when it is set may a power-assertion diagram be drawn.
using ReportTextBuilder = std::function<void(util::AnsiStringBuilder&, bool withPowerAssertions)>;

// A labelled value shown under an error's message ("Value: 1"). The label may be empty.
struct ProgramValue {
  // The length limit of its text form.
  static constexpr int32_t kTextLengthLimit = 80;

  std::string name;
  Value value;

  // The value's single-line text form, cut at 80 characters.
  std::u16string toString() const;
  bool operator==(const ProgramValue& o) const;
  int32_t hashCode() const;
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
  // Lines joined by LF when formatted (a list of names or suggestions): the builder's
  // `MultilineValue`.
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

// The frames an error collects while unwinding, innermost first. Copies of one error share the
// frames collected before the copy: an error kept at every level it passes (a definition that
// records its failure for later uses) would otherwise hold the square of its depth in frames.
class CollectedStackTrace {
 public:
  CollectedStackTrace() = default;
  CollectedStackTrace(const CollectedStackTrace& other) : frozen_(other.freeze()) {}
  CollectedStackTrace& operator=(const CollectedStackTrace& other) {
    if (this != &other) {
      frozen_ = other.freeze();
      recent_.clear();
    }
    return *this;
  }
  CollectedStackTrace(CollectedStackTrace&&) noexcept = default;
  CollectedStackTrace& operator=(CollectedStackTrace&&) noexcept = default;

  void push(StackElement element) { recent_.push_back(element); }
  size_t size() const { return (frozen_ ? frozen_->total : 0) + recent_.size(); }
  bool empty() const { return size() == 0; }
  std::vector<StackElement> elements() const;

 private:
  struct Chunk {
    Chunk(std::shared_ptr<const Chunk> older, std::vector<StackElement> frames);
    ~Chunk();  // lets go of a long line of chunks without recursing down it
    mutable std::shared_ptr<const Chunk> older;  // the frames collected before these
    std::vector<StackElement> frames;
    size_t total;  // frames here and in the older chunks
  };
  // The frames so far as one shared chunk, from which later frames of either copy go on.
  const std::shared_ptr<const Chunk>& freeze() const;

  mutable std::shared_ptr<const Chunk> frozen_;
  mutable std::vector<StackElement> recent_;  // collected after `frozen_`
};

// One class for every kind of evaluation error, so that errors stay plain values that catch
// handlers copy and rethrow without slicing; `kind()` tells what the class would.
class VmException : public std::exception {
 public:
  enum class Kind {
    EVAL_ERROR,       // an ordinary evaluation error
    UNDEFINED_VALUE,  // a member's value is undefined; `receiver` is the object, when known
    WRAPPED,          // carries another evaluation error, rendered as the hint
    BUG,              // an internal impossibility
    STACK_OVERFLOW,   // the evaluation exhausted the stack
  };

  Kind kind() const { return kind_; }
  bool isUndefinedValue() const { return kind_ == Kind::UNDEFINED_VALUE; }
  bool isBug() const { return kind_ == Kind::BUG; }
  bool isStackOverflow() const { return kind_ == Kind::STACK_OVERFLOW; }
  bool isWrapped() const { return kind_ == Kind::WRAPPED; }
  // The class name that reports show for this kind ("VmEvalException", ...).
  const char* simpleClassName() const;

  // A bundle key when `isExternalMessage`, else the literal text (a format text when there are
  // arguments); empty when `messageBuilder` writes the message.
  const std::string& message() const { return message_; }
  bool isExternalMessage() const { return isExternalMessage_; }
  const std::vector<MessageArgument>& messageArguments() const { return messageArguments_; }
  const std::vector<ProgramValue>& programValues() const { return programValues_; }
  const ast::VylNode* location() const { return location_; }
  const SourceSection& sourceSection() const { return sourceSection_; }
  const std::optional<std::string>& memberName() const { return memberName_; }
  const ReportTextBuilder& messageBuilder() const { return messageBuilder_; }
  const ReportTextBuilder& hintBuilder() const { return hintBuilder_; }
  // Replaces the hint with a text written unchanged. A replaced hint also takes the place of
  // the message's own second paragraph, which a report otherwise shows as the hint.
  void setHint(std::string hint);
  bool isHintReplaced() const { return hintReplaced_; }
  std::exception_ptr cause() const { return cause_; }
  // The cause's message as the code that attached the cause gave it (absent without cause).
  const std::optional<std::string>& causeMessage() const { return causeMessage_; }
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
  std::vector<StackElement> stackTrace() const { return stackTrace_.elements(); }
  size_t stackTraceSize() const { return stackTrace_.size(); }
  // Called by root nodes as the exception leaves them, and by call nodes as it passes them.
  void leaveRoot(const ast::VylRootNode* root) {
    stackTrace_.push({pendingLocation_, root});
    pendingLocation_ = nullptr;
  }
  void passCallNode(const ast::VylNode* callNode) { pendingLocation_ = callNode; }
  // Places the error at `node`, or at no place when there is none (the module cache moves a
  // kept failure that stood at the import which met it to each later import).
  void relocate(const ast::VylNode* node);

  // The raw message (key or text), for host-side logs; reports are rendered elsewhere.
  const char* what() const noexcept override { return message_.c_str(); }
  // The literal message with its arguments substituted (`%s`, `%d`); for a bundle message the
  // key. What an internal error says of itself outside a report.
  std::string localizedMessage() const;

  // For an undefined value met while rendering `path` (outermost element first) of
  // `topLevelValue`: adds the hint "The above error occurred when rendering path `...`" unless
  // a hint is present. Returns this exception.
  VmException& fillInHint(const ConverterPath& path, const Value& topLevelValue);
  // "foo[0].bar": names joined by dots (quoted when not regular identifiers), keys and indexes
  // in brackets, the top-level marker left out.
  static std::string renderPath(const ConverterPath& path);

  // The exported error whose message is this error's whole report (frames passed through
  // `frameTransformer`, colour as asked, power assertions on): a `VylBugException` with this
  // error as cause for an internal error, else a `VylException` without cause.
  std::exception_ptr toVylException(const StackFrameTransformer& frameTransformer, bool color) const;

  static VmException stackOverflow();

 protected:
  VmException() = default;

 private:
  friend class VmExceptionBuilder;

  Kind kind_ = Kind::EVAL_ERROR;
  std::string message_;
  bool isExternalMessage_ = false;
  std::vector<MessageArgument> messageArguments_;
  std::vector<ProgramValue> programValues_;
  const ast::VylNode* location_ = nullptr;
  SourceSection sourceSection_;
  std::optional<std::string> memberName_;
  ReportTextBuilder messageBuilder_;
  ReportTextBuilder hintBuilder_;
  bool hintReplaced_ = false;
  std::exception_ptr cause_;
  std::optional<std::string> causeMessage_;
  Value receiver_;
  std::shared_ptr<VmException> wrapped_;
  std::map<const ast::VylRootNode*, StackFrame> inserted_;
  std::vector<StackFrame> leading_;
  bool forExpressionInput_ = false;
  CollectedStackTrace stackTrace_;
  const ast::VylNode* pendingLocation_ = nullptr;
};

// Raised when an evaluation is cancelled (its time-out expired). It is not an evaluation
// error and not a host error, so no root node converts it; the evaluator reports it.
struct VmCancelledException {};

class VmExceptionBuilder {
 public:
  VmExceptionBuilder() = default;

  // A bundle message (the kind is unchanged).
  VmExceptionBuilder& evalError(std::string key, std::vector<MessageArgument> args = {});
  VmExceptionBuilder& withExternalMessage(std::string key, std::vector<MessageArgument> args = {}) {
    return evalError(std::move(key), std::move(args));
  }
  // A literal message; with arguments its `%s`/`%d` placeholders take them (the kind is
  // unchanged).
  VmExceptionBuilder& adhocEvalError(std::string text, std::vector<MessageArgument> args = {});
  VmExceptionBuilder& withMessage(std::string text, std::vector<MessageArgument> args = {}) {
    return adhocEvalError(std::move(text), std::move(args));
  }
  // An internal error with a literal message.
  VmExceptionBuilder& bug(std::string text, std::vector<MessageArgument> args = {});
  VmExceptionBuilder& unreachableCode() { return bug("Unreachable code."); }
  VmExceptionBuilder& undefinedValue();
  VmExceptionBuilder& undefinedPropertyValue(const Identifier* name, Value receiver);
  VmExceptionBuilder& withWrappedException(VmException wrapped);
  // A hint written unchanged; replaces any earlier hint.
  VmExceptionBuilder& withHint(std::string hint);
  VmExceptionBuilder& withHintBuilder(ReportTextBuilder hintBuilder) {
    hintBuilder_ = std::move(hintBuilder);
    return *this;
  }
  // The message written by a procedure instead of a message text.
  VmExceptionBuilder& withMessageBuilder(ReportTextBuilder messageBuilder) {
    messageBuilder_ = std::move(messageBuilder);
    return *this;
  }
  VmExceptionBuilder& withLocation(const ast::VylNode* node);
  VmExceptionBuilder& withOptionalLocation(const ast::VylNode* node) {
    if (node) return withLocation(node);
    location_ = nullptr;
    section_ = SourceSection::unavailable();
    return *this;
  }
  VmExceptionBuilder& withSourceSection(SourceSection section) {
    section_ = std::move(section);
    return *this;
  }
  VmExceptionBuilder& withMemberName(std::string name) {
    memberName_ = std::move(name);
    return *this;
  }
  // The underlying error and its message (which becomes the error's message when no other
  // is set).
  VmExceptionBuilder& withCause(std::exception_ptr cause, std::string causeMessage);
  // The same, with the message taken from the error itself.
  VmExceptionBuilder& withCause(std::exception_ptr cause);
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
  // gives the property messages). Similar string keys are suggested.
  VmExceptionBuilder& cannotFindKey(VmMap* map, const Value& key);
  VmExceptionBuilder& cannotFindMember(VmObjectLike* receiver, const MemberKey& key);
  // `isRead`: a property is read (not defined by an object body); `isImplicitReceiver`: the
  // name was written without a receiver. Similar names are suggested, else the available
  // ones listed.
  VmExceptionBuilder& cannotFindProperty(VmObjectLike* receiver, const Identifier* name, bool isRead,
                                         bool isImplicitReceiver);
  VmExceptionBuilder& cannotFindMethod(const Value& receiver, const Identifier* name, int32_t argumentCount,
                                       bool isImplicitReceiver);

  // Makes the exception; the caller throws it. A builder with both a message and a message
  // builder, or with neither and no cause, is a fault of the caller (std::logic_error).
  VmException build();

 private:
  VmException::Kind kind_ = VmException::Kind::EVAL_ERROR;
  std::optional<std::string> message_;
  bool isExternalMessage_ = false;
  std::vector<MessageArgument> args_;
  ReportTextBuilder messageBuilder_;
  std::exception_ptr cause_;
  std::optional<std::string> causeMessage_;
  const ast::VylNode* location_ = nullptr;
  SourceSection section_;
  std::optional<std::string> memberName_;
  std::vector<ProgramValue> programValues_;
  ReportTextBuilder hintBuilder_;
  std::map<const ast::VylRootNode*, StackFrame> inserted_;
  std::vector<StackFrame> leading_;
  Value receiver_;
  std::shared_ptr<VmException> wrapped_;
};

}  // namespace vyl::core::runtime
