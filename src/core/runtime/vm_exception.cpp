// Evaluation exceptions: building them, their hints, and their conversion into exported errors.
#include "core/runtime/vm_exception.h"

#include <algorithm>
#include <stdexcept>

#include "core/ast/vyl_node.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/module_info.h"
#include "core/runtime/stack_trace_renderer.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/vm_exception_renderer.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_value.h"
#include "core/runtime/vm_value_renderer.h"
#include "core/util/ansi_string_builder.h"
#include "core/util/exceptions.h"
#include "core/vyl_exception.h"
#include "parser/lexer.h"

namespace vyl::core::runtime {

namespace {

// Builds evaluation errors, gathers the stack frames they pass on the way out, and turns them into
// exported exceptions. A VmExceptionBuilder collects message, location, cause and hint, and
// `build` checks the message sources and copies everything into a VmException. Code that meets the
// error later may still add a hint or move its location before toVylException renders the report.
// Messages and hints are kept as text or as procedures that write into the report, and this helper
// wraps fixed text as such a procedure.
ReportTextBuilder constantText(std::string text) {
  return [text = std::move(text)](util::AnsiStringBuilder& out, bool) { out.append(text); };
}

// Computes 31 * h + c over UTF-16 units rather than UTF-8 bytes, in unsigned arithmetic so that
// overflow wraps. For "ab" that is 31 * 97 + 98 = 3105.
int32_t javaStringHash(std::string_view s) {
  uint32_t h = 0;
  for (char16_t c : utf8ToUtf16(s)) h = 31 * h + c;
  return static_cast<int32_t>(h);
}

}  // namespace

// --- ProgramValue ---

std::u16string ProgramValue::toString() const {
  return VmValueRenderer::singleLine(kTextLengthLimit).renderForReport(value);
}

bool ProgramValue::operator==(const ProgramValue& o) const { return name == o.name && valueEquals(value, o.value); }

int32_t ProgramValue::hashCode() const {
  // Built from the same two fields that operator== compares, so equal program values hash alike
  // when their values do.
  return static_cast<int32_t>(31u * static_cast<uint32_t>(javaStringHash(name)) + static_cast<uint32_t>(valueHash(value)));
}

// --- CollectedStackTrace ---

CollectedStackTrace::Chunk::Chunk(std::shared_ptr<const Chunk> olderChunk, std::vector<StackElement> chunkFrames)
    : older(std::move(olderChunk)),
      frames(std::move(chunkFrames)),
      total((older ? older->total : 0) + frames.size()) {}

CollectedStackTrace::Chunk::~Chunk() {
  // Each chunk that only this one holds is released here, one after the other, so that a trace
  // copied at each of thousands of levels does not end in a recursion as deep.
  std::shared_ptr<const Chunk> next = std::move(older);
  // Stops at the first chunk that something else still holds, because that owner keeps the rest of
  // the line alive.
  while (next && next.use_count() == 1) {
    // Emptying `older` first means that the assignment below destroys a chunk with nothing left to
    // descend into. The move works through a pointer to const because the field is mutable.
    std::shared_ptr<const Chunk> after = std::move(next->older);
    next = std::move(after);
  }
}

// Moves the recent frames into a new chunk on top of the older ones, so that a copy needs only the
// pointer. It is const because the sequence of frames stays the same: 3 frozen and 2 recent frames
// become one line of chunks with a total of 5. Without recent frames it returns the current chunk,
// which is null for an empty trace.
const std::shared_ptr<const CollectedStackTrace::Chunk>& CollectedStackTrace::freeze() const {
  if (!recent_.empty()) {
    frozen_ = std::make_shared<const Chunk>(std::move(frozen_), std::move(recent_));
    // A moved-from vector has no guaranteed content, and leftover frames would be counted twice.
    recent_.clear();
  }
  return frozen_;
}

// Fills the result from the back, since chunks link only from newer to older. With 2 recent frames
// over chunks of 1 and 2, `end` goes from 3 to 2 to 0, and the frames come out in the order they
// were pushed.
std::vector<StackElement> CollectedStackTrace::elements() const {
  std::vector<StackElement> out(size());
  size_t end = out.size() - recent_.size();
  std::copy(recent_.begin(), recent_.end(), out.begin() + static_cast<std::ptrdiff_t>(end));
  for (const Chunk* chunk = frozen_.get(); chunk; chunk = chunk->older.get()) {
    end -= chunk->frames.size();
    std::copy(chunk->frames.begin(), chunk->frames.end(), out.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

// --- VmException ---

const char* VmException::simpleClassName() const {
  switch (kind_) {
    case Kind::EVAL_ERROR: return "VmEvalException";
    case Kind::UNDEFINED_VALUE: return "VmUndefinedValueException";
    case Kind::WRAPPED: return "VmWrappedEvalException";
    case Kind::BUG: return "VmBugException";
    case Kind::STACK_OVERFLOW: return "VmStackOverflowException";
  }
  // Reached only if kind_ holds a value outside the enumeration.
  return "VmException";
}

void VmException::setHint(std::string hint) {
  hintBuilder_ = constantText(std::move(hint));
  hintReplaced_ = true;
}

std::string VmException::localizedMessage() const {
  // Without arguments the text skips formatting, so a literal such as "100%" stays as it is.
  if (isExternalMessage_ || messageArguments_.empty()) return message_;
  return ErrorMessages::formatLiteral(message_, messageArguments_);
}

std::string VmException::renderPath(const ConverterPath& path) {
  std::string out;
  bool wroteName = false;
  for (const PathElement& element : path) {
    if (element.isMarker()) {
      if (element.marker() == PathElement::Marker::TopLevelValue) continue;
      out += '[';
      appendUtf16AsUtf8(out, element.toString());
      out += ']';
    } else if (element.isProperty()) {
      // The dot depends on an earlier name, not on earlier output. For foo, 0, bar the text grows
      // from "foo" to "foo[0]" to "foo[0].bar", while a name after only a bracket gets no dot.
      if (wroteName) out += '.';
      // A name that no identifier can spell is written as it is rather than refused.
      appendUtf16AsUtf8(out, parser::Lexer::displayIdentifier(element.property()->name()));
      wroteName = true;
    } else {
      out += '[';
      appendUtf16AsUtf8(out, valueToString(element.key()));
      out += ']';
    }
  }
  return out;
}

VmException& VmException::fillInHint(const ConverterPath& path, const Value& topLevelValue) {
  // The first hint wins, so a second call changes nothing.
  if (hintBuilder_) return *this;
  ConverterPath full = path;
  // An error made by undefinedPropertyValue carries the property's name as its first argument.
  // Appending it to a copy of the path makes the hint end at the undefined member: path foo[0]
  // with argument bar reads foo[0].bar.
  if (!messageArguments_.empty() && messageArguments_[0].kind() == MessageArgument::Kind::Identifier) {
    full.emplace_back(messageArguments_[0].identifier());
  }
  // The path's keys and names are data (a key read from the environment, a property of a parsed
  // document): their terminal controls show as visible characters, as in the rest of the report.
  std::string hint =
      "The above error occurred when rendering path `" + ReportText::replaceControls(renderPath(full)) + "`";
  // The module is named only when the top-level value is typed and has module info; otherwise the
  // sentence ends after the path.
  if (VmTyped* typed = topLevelValue.dyn<VmTyped>()) {
    if (ModuleInfo* info = typed->getModuleInfo()) {
      hint += " of module `" + ReportText::escapeUriControls(info->getModuleUri()) + "`";
    }
  }
  hint += ".";
  hintBuilder_ = constantText(std::move(hint));
  return *this;
}

std::exception_ptr VmException::toVylException(const StackFrameTransformer& frameTransformer, bool color) const {
  StackTraceRenderer stackTraceRenderer(frameTransformer);
  VmExceptionRenderer renderer(&stackTraceRenderer, color, true);
  std::string report = renderer.render(*this);
  // The cause is a copy of this error, which shares the frames collected so far instead of
  // duplicating them.
  if (kind_ == Kind::BUG) return std::make_exception_ptr(VylBugException(report, std::make_exception_ptr(*this)));
  return std::make_exception_ptr(VylException(report));
}

// Fills the fields directly instead of going through the builder. The error starts with no
// location, arguments or hint.
VmException VmException::stackOverflow() {
  VmException e;
  e.kind_ = Kind::STACK_OVERFLOW;
  e.message_ = "stackOverflow";
  e.isExternalMessage_ = true;
  return e;
}

// --- VmExceptionBuilder ---

VmExceptionBuilder& VmExceptionBuilder::evalError(std::string key, std::vector<MessageArgument> args) {
  // Message and arguments are replaced together, so arguments from an earlier call cannot end up
  // with this text.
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
  kind_ = VmException::Kind::BUG;
  message_ = std::move(text);
  args_ = std::move(args);
  isExternalMessage_ = false;
  return *this;
}

VmExceptionBuilder& VmExceptionBuilder::undefinedValue() {
  // Set here because evalError leaves the kind alone.
  kind_ = VmException::Kind::UNDEFINED_VALUE;
  return evalError("undefinedValue");
}

VmExceptionBuilder& VmExceptionBuilder::undefinedPropertyValue(const Identifier* name, Value receiver) {
  kind_ = VmException::Kind::UNDEFINED_VALUE;
  receiver_ = std::move(receiver);
  // The name must stay the first argument, as fillInHint looks for it there.
  return evalError("undefinedPropertyValue", {MessageArgument(name)});
}

// Sets no message of its own, so the builder still needs a message, a message builder or a cause
// before `build`. Copies of the finished error share the wrapped one.
VmExceptionBuilder& VmExceptionBuilder::withWrappedException(VmException wrapped) {
  kind_ = VmException::Kind::WRAPPED;
  wrapped_ = std::make_shared<VmException>(std::move(wrapped));
  return *this;
}

VmExceptionBuilder& VmExceptionBuilder::withHint(std::string hint) {
  // A hint often quotes data (the reason a URI was refused, a parser's account of its input):
  // its terminal controls show as visible characters, its line breaks stay.
  hintBuilder_ = constantText(ReportText::replaceControlsKeepingLineFeeds(hint));
  return *this;
}

// Section and node change together, and the collected frames stay as they are.
void VmException::relocate(const ast::VylNode* node) {
  location_ = node;
  sourceSection_ = node ? node->getSourceSection() : SourceSection::unavailable();
}

// The node must not be null, as it is dereferenced; withOptionalLocation accepts null.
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

VmExceptionBuilder& VmExceptionBuilder::withCause(std::exception_ptr cause) {
  // The message has to be read before the pointer is moved away on the next line. It may be
  // absent, which `build` allows for.
  std::optional<std::string> message = util::Exceptions::getMessage(cause);
  cause_ = std::move(cause);
  causeMessage_ = std::move(message);
  return *this;
}

VmException VmExceptionBuilder::build() {
  if (message_ && messageBuilder_) throw std::logic_error("Both message and messageBuilder are set");
  if (!message_ && !messageBuilder_) {
    if (!cause_) throw std::logic_error("No message set.");
    // Only a cause was given, so its message stands in. No message call has been made at this
    // point, so the text counts as literal and has no arguments, and percent signs in it are not
    // taken as placeholders.
    message_ = causeMessage_ && !causeMessage_->empty() ? *causeMessage_ : "None (cause has no message)";
  }
  VmException e;
  e.kind_ = kind_;
  // Empty when a message builder writes the message instead.
  e.message_ = message_.value_or(std::string());
  e.isExternalMessage_ = isExternalMessage_;
  // The fields are copied rather than moved, so the builder keeps its state after this call.
  e.messageArguments_ = args_;
  e.programValues_ = programValues_;
  e.location_ = location_;
  e.sourceSection_ = section_;
  e.memberName_ = memberName_;
  e.messageBuilder_ = messageBuilder_;
  e.hintBuilder_ = hintBuilder_;
  e.cause_ = cause_;
  e.causeMessage_ = causeMessage_;
  e.receiver_ = receiver_;
  e.wrapped_ = wrapped_;
  e.inserted_ = inserted_;
  e.leading_ = leading_;
  return e;
}

}  // namespace vyl::core::runtime
