// `VmTypeMismatchException`: the signal of a failed type check, and its five kinds.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/source.h"
#include "core/runtime/value.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_value_tracker.h"
#include "core/stack_frame.h"

namespace vyl::core::util {
class AnsiStringBuilder;
}

namespace vyl::core::runtime {
class VmClass;
}

namespace vyl::core::ast {
class VylNode;
class VylRootNode;
}  // namespace vyl::core::ast

namespace vyl::core::ast::type {

class UnionTypeNode;

// A failed type check raises this small signal, not an evaluation error: it records where the
// check failed, the value and what was expected, and no stack trace, so unions and `is` can
// try checks and drop the failures cheaply. Whoever reports a mismatch turns it into the
// evaluation error with `toVmException` (every root node does so for a signal leaving its
// body); the message and hint are written only when the report is rendered.
class VmTypeMismatchException {
 public:
  class Simple;
  class Union;
  class Constraint;
  class Nothing;
  class Reference;

  // Values an expression's nodes returned while a failed constraint ran again.
  using TrackedValues = runtime::TrackedValues;

  VmTypeMismatchException() = default;
  VmTypeMismatchException(runtime::SourceSection sourceSection, runtime::Value actualValue)
      : sourceSection_(std::move(sourceSection)), actualValue_(std::move(actualValue)) {}
  virtual ~VmTypeMismatchException() = default;
  VmTypeMismatchException(const VmTypeMismatchException&) = default;
  VmTypeMismatchException& operator=(const VmTypeMismatchException&) = default;

  // Where the check failed: the section of the type node, constraint or alias base type.
  const runtime::SourceSection& getSourceSection() const { return sourceSection_; }
  const runtime::Value& getActualValue() const { return actualValue_; }

  // Append the message or the hint, every line led by `indent`.
  virtual void buildMessage(util::AnsiStringBuilder& out, const std::string& indent, bool powerAssertions) const {}
  virtual void buildHint(util::AnsiStringBuilder& out, const std::string& indent, bool powerAssertions) const {}
  virtual bool hasHint() const { return false; }

  // A copy that outlives the handler that caught the signal: what a union keeps of each
  // member's failure, and what the error's text producers hold on to.
  virtual std::shared_ptr<const VmTypeMismatchException> clone() const;

  // An evaluation error located at the section, whose message and hint are this signal's.
  runtime::VmExceptionBuilder exceptionBuilder() const;
  virtual runtime::VmException toVmException() const { return exceptionBuilder().build(); }

  // Records a frame to show in the report right after the frame of `callTarget` (a later
  // frame for the same target replaces the earlier one).
  void putInsertedStackFrame(const VylRootNode* callTarget, StackFrame frame) {
    insertedStackFrames_[callTarget] = std::move(frame);
  }
  const std::map<const VylRootNode*, StackFrame>& insertedStackFrames() const { return insertedStackFrames_; }

 protected:
  // The line "Value: ..." after a message, the rendering cut to fit 80 columns with the indent.
  void appendValueLine(util::AnsiStringBuilder& out, const std::string& indent) const;

 private:
  runtime::SourceSection sourceSection_;
  runtime::Value actualValue_;
  std::map<const VylRootNode*, StackFrame> insertedStackFrames_;
};

// The value did not have the expected class, string literal or one of a set of literals.
class VmTypeMismatchException::Simple final : public VmTypeMismatchException {
 public:
  Simple(runtime::SourceSection section, runtime::Value actualValue, runtime::VmClass* expectedClass);
  Simple(runtime::SourceSection section, runtime::Value actualValue, std::u16string expectedLiteral);
  Simple(runtime::SourceSection section, runtime::Value actualValue, std::vector<std::u16string> expectedLiterals);

  runtime::VmClass* expectedClass() const;
  const std::vector<std::u16string>& expectedLiterals() const { return expectedLiterals_; }
  // Which form the expected type takes.
  enum class Expected : uint8_t { Class, Literal, LiteralSet };
  Expected expected() const { return expected_; }

  void buildMessage(util::AnsiStringBuilder& out, const std::string& indent, bool powerAssertions) const override;
  std::shared_ptr<const VmTypeMismatchException> clone() const override { return std::make_shared<Simple>(*this); }

 private:
  std::string expectedText() const;

  Expected expected_;
  runtime::Ref<runtime::HeapObject> expectedClass_;  // a VmClass (held without its header)
  std::vector<std::u16string> expectedLiterals_;  // one for a literal, all of a set otherwise
};

// No member of a union accepted the value; `children` holds each member's failure in order.
class VmTypeMismatchException::Union final : public VmTypeMismatchException {
 public:
  Union(runtime::SourceSection section, runtime::Value actualValue, const UnionTypeNode* typeCheckNode,
        std::vector<std::shared_ptr<const VmTypeMismatchException>> children);

  const UnionTypeNode* typeCheckNode() const { return typeCheckNode_; }
  const std::vector<std::shared_ptr<const VmTypeMismatchException>>& children() const { return children_; }
  // The members whose failure lies below their own top level (in a type argument, a
  // constraint, an alias body...), in ascending order.
  std::vector<size_t> findNonTrivialMismatches() const;

  void buildMessage(util::AnsiStringBuilder& out, const std::string& indent, bool powerAssertions) const override;
  void buildHint(util::AnsiStringBuilder& out, const std::string& indent, bool powerAssertions) const override;
  bool hasHint() const override { return !findNonTrivialMismatches().empty(); }
  std::shared_ptr<const VmTypeMismatchException> clone() const override { return std::make_shared<Union>(*this); }

 private:
  const UnionTypeNode* typeCheckNode_;  // nodes live until their context closes
  std::vector<std::shared_ptr<const VmTypeMismatchException>> children_;
};

// A constraint did not hold. `constraintSection` is what a power-assertion diagram is drawn
// from; `trackedValues` are the values recorded for it, when they were recorded.
class VmTypeMismatchException::Constraint final : public VmTypeMismatchException {
 public:
  Constraint(runtime::SourceSection section, runtime::Value actualValue, runtime::SourceSection constraintSection,
             std::shared_ptr<const TrackedValues> trackedValues);

  const runtime::SourceSection& constraintSection() const { return constraintSection_; }
  const TrackedValues* trackedValues() const { return trackedValues_.get(); }

  void buildMessage(util::AnsiStringBuilder& out, const std::string& indent, bool powerAssertions) const override;
  std::shared_ptr<const VmTypeMismatchException> clone() const override {
    return std::make_shared<Constraint>(*this);
  }

 private:
  runtime::SourceSection constraintSection_;
  std::shared_ptr<const TrackedValues> trackedValues_;
};

// A value met the type `nothing`.
class VmTypeMismatchException::Nothing final : public VmTypeMismatchException {
 public:
  using VmTypeMismatchException::VmTypeMismatchException;
  void buildMessage(util::AnsiStringBuilder& out, const std::string& indent, bool powerAssertions) const override;
  std::shared_ptr<const VmTypeMismatchException> clone() const override { return std::make_shared<Nothing>(*this); }
};

// A reference whose domain or referent type does not fit `Reference<D, T>`. The expected
// types are the texts of the exported types (`unknown` for one the annotation leaves out).
class VmTypeMismatchException::Reference final : public VmTypeMismatchException {
 public:
  Reference(runtime::SourceSection section, runtime::Value actualValue, std::string expectedDomainType,
            std::string expectedReferentType, std::string actualType);

  void buildMessage(util::AnsiStringBuilder& out, const std::string& indent, bool powerAssertions) const override;
  std::shared_ptr<const VmTypeMismatchException> clone() const override {
    return std::make_shared<Reference>(*this);
  }

 private:
  std::string expectedDomainType_;
  std::string expectedReferentType_;
  std::string actualType_;
};

// The string as a single-line string literal of the language, as a report shows it: double
// quotes, with `\t`, `\n`, `\r`, `\"` and `\\` escaped, half of a surrogate pair as its escape,
// and each other terminal control as one visible character.
std::u16string formatStringLiteral(std::u16string_view text);

// Source text with each of its line breaks (CR LF, CR or LF, as the file has them) as one LF:
// a message quoting it breaks its lines there.
std::string withLineFeeds(std::string_view text);

}  // namespace vyl::core::ast::type
