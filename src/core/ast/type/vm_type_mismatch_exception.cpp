// The texts of type-mismatch errors: messages, the value line and the hints of unions.
#include "core/ast/type/vm_type_mismatch_exception.h"

#include <span>
#include <string>
#include <vector>

#include "core/ast/type/union_type_nodes.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/power_assertions.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_value_renderer.h"
#include "core/util/ansi_string_builder.h"

namespace vyl::core::ast::type {

using runtime::MessageArg;
using runtime::utf16ToUtf8;
using runtime::Value;
using runtime::VmClass;
using runtime::VmExceptionBuilder;

namespace {

// Serves twice: as the full cut for a value placed inside a message, and as the width from which
// the Value line takes off its indent.
constexpr size_t kValueLineWidth = 80;

// The arguments name classes and modules, whose names may hold terminal controls (a backquoted
// name): as in any other message, each shows as a visible character. The line breaks of quoted
// source (CR LF in a file written so) stay line breaks.
void appendIndented(util::AnsiStringBuilder& out, std::string_view key, const std::string& indent,
                    std::initializer_list<std::string> args) {
  // Each argument is converted in two steps, and the order matters: line breaks become LF first,
  // because the replacement after it spares line feeds and would otherwise show the CR of a CR LF
  // pair as a visible character.
  std::vector<MessageArg> shown;
  shown.reserve(args.size());
  for (const std::string& arg : args)
    shown.emplace_back(runtime::ReportText::replaceControlsKeepingLineFeeds(withLineFeeds(arg)));
  out.append(runtime::ErrorMessages::createIndented(key, indent, std::span<const MessageArg>(shown)));
}

// The display name of the value's class.
std::string classText(const Value& value) {
  VmClass* clazz = runtime::VmUtils::getClass(value);
  if (!clazz) throw VmExceptionBuilder().bug("The class of a value is not known without a base module.").build();
  return clazz->getClassInfo().getDisplayName();
}

// Renders on one line, so the result can stand inside a sentence. The narrowing cast loses nothing
// because callers in this file pass at most kValueLineWidth.
std::string renderCut(const Value& value, size_t limit) {
  return utf16ToUtf8(runtime::VmValueRenderer::singleLine(static_cast<int32_t>(limit)).renderForReport(value));
}

// Source text quoted in a message: its line breaks stay (the message is split into lines at
// them), other terminal controls show as visible characters, as in the echoed source lines.
std::string sectionText(const runtime::SourceSection& section) {
  // Cuts the text at every CR or LF, cleans the piece before it and copies the break character
  // unchanged. A CR LF pair therefore passes as two breaks with an empty piece between them;
  // appendIndented later folds the pair into one LF.
  std::string text = utf16ToUtf8(section.characters());
  std::string out;
  size_t i = 0;
  for (;;) {
    size_t end = text.find_first_of("\r\n", i);
    // When the text ends in a break, i equals text.size() here; substr allows that position and
    // gives an empty view, so the loop ends normally on the last piece.
    std::string_view line = std::string_view(text).substr(i, end == std::string::npos ? end : end - i);
    out += runtime::ReportText::replaceControls(line);
    if (end == std::string::npos) return out;
    out += text[end];
    i = end + 1;
  }
}

}  // namespace

std::string withLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      // Skips the LF of a CR LF pair, which has already been written. For example, CR LF CR gives
      // two line feeds, and so does CR CR LF.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

std::u16string formatStringLiteral(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  // A report reaches the user as UTF-8 on a terminal: half of a surrogate pair is written as
  // its escape, and a terminal control as one visible character, as in the Value line.
  runtime::appendSingleLineStringLiteral(out, text, std::u16string::npos, true);
  // Must come after the literal is written: tabs, line feeds and carriage returns are escapes by
  // then, so just the remaining controls are left to replace.
  runtime::VmValueRenderer::showControls(out, false);
  return out;
}

// The base has no way to copy a derived kind without slicing it, so every kind that can be
// reported or kept by a union must override this. exceptionBuilder calls it first, so a kind
// without an override fails there with this bug error.
std::shared_ptr<const VmTypeMismatchException> VmTypeMismatchException::clone() const {
  throw VmExceptionBuilder().bug("This kind of type mismatch cannot be kept for its report.").build();
}

runtime::VmExceptionBuilder VmTypeMismatchException::exceptionBuilder() const {
  // Both text producers run when the report is rendered, when this signal may already be
  // destroyed. They share this one copy and must not capture this.
  std::shared_ptr<const VmTypeMismatchException> self = clone();
  VmExceptionBuilder b;
  b.withSourceSection(sourceSection_);
  b.withMessageBuilder([self](util::AnsiStringBuilder& out, bool powerAssertions) {
    self->buildMessage(out, std::string(), powerAssertions);
  });
  // The hint producer is installed only for a signal that has a hint; of the kinds here, that is a
  // union with at least one non-trivial member failure.
  if (self->hasHint()) {
    b.withHintBuilder([self](util::AnsiStringBuilder& out, bool powerAssertions) {
      self->buildHint(out, std::string(), powerAssertions);
    });
  }
  // Passes on the frames recorded on this signal itself; frames recorded on a union's children are
  // not gathered here.
  b.withInsertedStackFrames(insertedStackFrames_);
  return b;
}

// Begins with a line feed and ends without one, so it must follow a finished message line, and the
// caller adds any separation after it.
void VmTypeMismatchException::appendValueLine(util::AnsiStringBuilder& out, const std::string& indent) const {
  out.append("\n").append(indent).append("Value: ");
  // An indent of 4 leaves 76 and an indent of 76 leaves 4; from 77 on the limit stays at 3.
  // Without the test, an indent above 80 would wrap the unsigned subtraction to a huge limit.
  size_t limit = indent.size() < kValueLineWidth - 3 ? kValueLineWidth - indent.size() : 3;
  out.append(renderCut(actualValue_, limit));
}

// ---- Simple ----

VmTypeMismatchException::Simple::Simple(runtime::SourceSection section, Value actualValue, VmClass* expectedClass)
    : VmTypeMismatchException(std::move(section), std::move(actualValue)),
      expected_(Expected::Class),
      expectedClass_(expectedClass) {}

// The cast is unchecked and relies on the class constructor being the one place that fills
// expectedClass_. It needs the full definition of VmClass, which the header only declares. For the
// two literal forms there is no class to return.
runtime::VmClass* VmTypeMismatchException::Simple::expectedClass() const {
  return static_cast<VmClass*>(expectedClass_.get());
}

VmTypeMismatchException::Simple::Simple(runtime::SourceSection section, Value actualValue,
                                        std::u16string expectedLiteral)
    : VmTypeMismatchException(std::move(section), std::move(actualValue)), expected_(Expected::Literal) {
  // A single literal is kept as a one-element vector, which is what lets expectedText take front()
  // without a test.
  expectedLiterals_.push_back(std::move(expectedLiteral));
}

VmTypeMismatchException::Simple::Simple(runtime::SourceSection section, Value actualValue,
                                        std::vector<std::u16string> expectedLiterals)
    : VmTypeMismatchException(std::move(section), std::move(actualValue)),
      expected_(Expected::LiteralSet),
      expectedLiterals_(std::move(expectedLiterals)) {}

std::string VmTypeMismatchException::Simple::expectedText() const {
  switch (expected_) {
    case Expected::Class:
      // The class constructor accepts a null pointer, so a missing class is noticed only here,
      // when the message is written.
      if (!expectedClass_) throw VmExceptionBuilder().bug("A type mismatch without its expected class.").build();
      return expectedClass()->getClassInfo().getDisplayName();
    case Expected::Literal:
      return utf16ToUtf8(formatStringLiteral(expectedLiterals_.front()));
    // Joins the literals in the order given, each quoted and escaped on its own, with a bare bar
    // between them: a and b become "a"|"b". An empty set gives an empty text.
    case Expected::LiteralSet: {
      std::u16string text;
      for (size_t i = 0; i < expectedLiterals_.size(); ++i) {
        if (i > 0) text += u'|';
        text += formatStringLiteral(expectedLiterals_[i]);
      }
      return utf16ToUtf8(text);
    }
  }
  return {};
}

void VmTypeMismatchException::Simple::buildMessage(util::AnsiStringBuilder& out, const std::string& indent,
                                                   bool) const {
  const Value& actual = getActualValue();
  // Computed before any branch, so a missing expected class has already raised its bug error
  // before the version check below dereferences it.
  std::string expected = expectedText();
  // Here the value itself says more than its class, so it goes into the sentence and no Value line
  // follows. A string that fails a single literal does not come this way: it gets the general
  // message with its class and a Value line.
  if (actual.isNull() || (actual.isString() && expected_ == Expected::LiteralSet)) {
    appendIndented(out, "typeMismatchValue", indent, {expected, renderCut(actual, kValueLineWidth)});
    return;
  }
  if (auto* typed = actual.dyn<runtime::VmTyped>(); typed && expected_ == Expected::Class) {
    // The same class name loaded from two modules: two versions of one module met.
    VmClass* actualClass = typed->getVmClass();
    VmClass* expectedClass = this->expectedClass();
    // The check has failed although the qualified names match, so the usual text would name the
    // same class twice. The two module URIs are shown instead to tell them apart.
    if (actualClass && actualClass->getClassInfo().qualifiedName() == expectedClass->getClassInfo().qualifiedName()) {
      const char* key = actualClass->getClassInfo().isModuleClass() ? "typeMismatchVersionConflict1"
                                                                     : "typeMismatchVersionConflict2";
      appendIndented(out, key, indent,
                     {expected, expectedClass->getClassInfo().moduleUri(), actualClass->getClassInfo().moduleUri()});
      // This message ends with a line feed and has no Value line, unlike the general one below.
      out.append("\n");
      return;
    }
  }
  appendIndented(out, "typeMismatch", indent, {expected, classText(actual)});
  appendValueLine(out, indent);
}

// ---- Union ----

VmTypeMismatchException::Union::Union(runtime::SourceSection section, Value actualValue,
                                      const UnionTypeNode* typeCheckNode,
                                      std::vector<std::shared_ptr<const VmTypeMismatchException>> children)
    : VmTypeMismatchException(std::move(section), std::move(actualValue)),
      typeCheckNode_(typeCheckNode),
      children_(std::move(children)) {}

// A failure is trivial when it is a Simple one located at the member's own section, meaning the
// value just was not of that type. Any other kind counts as non-trivial wherever it lies. For Int
// | T(c), with a Simple failure at the section of Int and a Constraint failure for the second
// member, the result is [1].
std::vector<size_t> VmTypeMismatchException::Union::findNonTrivialMismatches() const {
  std::vector<size_t> result;
  const std::vector<TypeNode*>& members = typeCheckNode_->elementTypeNodes();
  // Children and members are matched by position, so the children must be in the order of the
  // union's members.
  for (size_t i = 0; i < children_.size(); ++i) {
    const VmTypeMismatchException* child = children_[i].get();
    bool trivial = dynamic_cast<const Simple*>(child) != nullptr && i < members.size() &&
                   child->getSourceSection() == members[i]->getSourceSection();
    if (!trivial) result.push_back(i);
  }
  return result;
}

void VmTypeMismatchException::Union::buildMessage(util::AnsiStringBuilder& out, const std::string& indent,
                                                  bool) const {
  std::string unionText = sectionText(getSourceSection());
  const Value& actual = getActualValue();
  // Uses the same test as hasHint, so this wording appears exactly when buildHint has details to
  // add.
  if (!findNonTrivialMismatches().empty()) {
    appendIndented(out, "typeMismatchDifferent", indent, {unionText, classText(actual)});
  } else if (actual.isNull()) {
    // Unlike in the Simple message, the Value line still follows for null.
    appendIndented(out, "typeMismatchValue", indent, {unionText, "null"});
  } else {
    appendIndented(out, "typeMismatch", indent, {unionText, classText(actual)});
  }
  appendValueLine(out, indent);
}

void VmTypeMismatchException::Union::buildHint(util::AnsiStringBuilder& out, const std::string& indent,
                                               bool powerAssertions) const {
  const std::vector<TypeNode*>& members = typeCheckNode_->elementTypeNodes();
  // Each level of nested unions goes two spaces deeper: with no indent at the top, a member's
  // message stands at 2 and the message of a member of that member at 4.
  std::string nested = indent + "  ";
  bool first = true;
  for (size_t i : findNonTrivialMismatches()) {
    // Puts a blank line between entries but none before the first, since the caller has already
    // placed the start of the hint.
    if (!first) out.append("\n\n");
    first = false;
    appendIndented(out, "typeMismatchBecause", indent, {sectionText(members[i]->getSourceSection())});
    out.append("\n");
    const VmTypeMismatchException& child = *children_[i];
    // The child writes its whole message, Value line included, at the deeper indent. Passing
    // powerAssertions on lets a constraint inside the union draw its diagram here.
    child.buildMessage(out, nested, powerAssertions);
    if (child.hasHint()) {
      out.append("\n\n");
      child.buildHint(out, nested, powerAssertions);
    }
  }
}

// ---- Constraint ----

VmTypeMismatchException::Constraint::Constraint(runtime::SourceSection section, Value actualValue,
                                                runtime::SourceSection constraintSection,
                                                std::shared_ptr<const TrackedValues> trackedValues)
    : VmTypeMismatchException(std::move(section), std::move(actualValue)),
      constraintSection_(std::move(constraintSection)),
      trackedValues_(std::move(trackedValues)) {}

void VmTypeMismatchException::Constraint::buildMessage(util::AnsiStringBuilder& out, const std::string& indent,
                                                       bool powerAssertions) const {
  appendIndented(out, "typeConstraintViolated", indent, {sectionText(getSourceSection())});
  appendValueLine(out, indent);
  // Recorded values are optional, so the null test must precede the dereference below; without
  // them the message ends at the Value line.
  if (!powerAssertions || !trackedValues_) return;
  out.append("\n\n");
  // The diagram is drawn under a colour state of its own.
  runtime::PowerAssertions::render(out, indent + "    ", constraintSection_, *trackedValues_, {});
}

// ---- Nothing ----

void VmTypeMismatchException::Nothing::buildMessage(util::AnsiStringBuilder& out, const std::string& indent,
                                                    bool) const {
  // This message takes the value's class as its one argument, as the expected type is fixed.
  appendIndented(out, "cannotAssignToNothing", indent, {classText(getActualValue())});
  appendValueLine(out, indent);
}

// ---- Reference ----

VmTypeMismatchException::Reference::Reference(runtime::SourceSection section, Value actualValue,
                                              std::string expectedDomainType, std::string expectedReferentType,
                                              std::string actualType)
    : VmTypeMismatchException(std::move(section), std::move(actualValue)),
      expectedDomainType_(std::move(expectedDomainType)),
      expectedReferentType_(std::move(expectedReferentType)),
      actualType_(std::move(actualType)) {}

void VmTypeMismatchException::Reference::buildMessage(util::AnsiStringBuilder& out, const std::string& indent,
                                                      bool) const {
  // `Reference` is not a base-module class, so it shows by its qualified name.
  std::string expected = "vyl.ref#Reference<" + expectedDomainType_ + ", " + expectedReferentType_ + ">";
  // The actual type is a text supplied with the signal, because classText would give only the
  // class and not the domain and referent types that failed to fit. With String and Int expected,
  // the first argument reads vyl.ref#Reference<String, Int>.
  appendIndented(out, "typeMismatch", indent, {expected, actualType_});
  appendValueLine(out, indent);
}

}  // namespace vyl::core::ast::type
