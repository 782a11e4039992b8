// The Protocol Buffers text renderer: fields and messages, repeated and map fields, `it`
// wrappers, union wrapping by the declared property types, durations, `renderType`.
#include "core/stdlib/protobuf/renderer_nodes.h"

#include <cmath>
#include <limits>

#include "core/ast/type/type_node.h"
#include "core/runtime/identifier.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/text_output.h"
#include "core/stdlib/value_kinds.h"
#include "core/util/char_escapers.h"
#include "core/util/utf8_append.h"

namespace vyl::core::stdlib::protobuf {

using namespace vyl::core::runtime;
using ast::type::TypeNode;
using Renderer = RendererNodes::ProtobufRenderer;

namespace {

// Writes values as Protocol Buffers text, with the `visit` methods and the start/end pairs sharing
// a few pieces of state. `fieldNames_` is a stack whose last name is written before the next
// value, and `wrapping_` records whether the current context is a collection. `visitProperty`
// looks up the declared type; for a union it opens an extra message with a field named after the
// matching alternative, and for a collection it leaves the element type in `elementType_` for
// `visitElement`. Each push needs its matching pop, or later fields get wrong names or braces.
const Identifier* const kIt = Identifier::get(std::string_view("it"));
const Identifier* const kKey = Identifier::get(std::string_view("key"));
const Identifier* const kValue = Identifier::get(std::string_view("value"));
const Identifier* const kSeconds = Identifier::get(std::string_view("seconds"));
const Identifier* const kNanos = Identifier::get(std::string_view("nanos"));

// The kind of a value as `invalidProtobufTopLevelValue` names it.
const char* kindName(const Value& value) {
  // Called for values that `checkTopLevelValue` refuses, so scalars, typed objects and durations
  // need no case of their own.
  if (value.isNull()) return "Null";
  HeapObject* h = value.heap();
  if (!h) return "Null";
  switch (h->heapKind()) {
    case HeapKind::Dynamic: return "Dynamic";
    case HeapKind::Listing: return "Listing";
    case HeapKind::Mapping: return "Mapping";
    case HeapKind::List: return "List";
    case HeapKind::Set: return "Set";
    case HeapKind::Map: return "Map";
    case HeapKind::Pair: return "Pair";
    case HeapKind::IntSeq: return "IntSeq";
    case HeapKind::DataSize: return "DataSize";
    case HeapKind::Regex: return "Regex";
    case HeapKind::Bytes: return "Bytes";
    case HeapKind::Class: return "Class";
    case HeapKind::TypeAlias: return "TypeAlias";
    case HeapKind::Function: return "Function";
    case HeapKind::Reference: return "Reference";
    default: return "Null";
  }
}

// Nanoseconds of a duration as a double, brought into the 64-bit range (NaN is 0).
int64_t totalNanos(const VmDuration* d) {
  double total = d->getValue() * static_cast<double>(unitInfo(d->getUnit()).factor);
  if (std::isnan(total)) return 0;
  // As a double this literal rounds up to 2^63, so `>=` catches the first value that does not fit.
  // Converting an out-of-range double to an integer would be undefined behaviour.
  if (total >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (total <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(total);
}

// An alternative named `Int` gives the field `it_Int`.
const Identifier* alternativeField(const std::string& name) { return Identifier::get(std::string_view("it_" + name)); }

}  // namespace

Renderer::ProtobufRenderer(std::string& builder, std::string indent, VylConverter converter)
    : AbstractStringRenderer("Protobuf", std::move(converter), true, true, builder, std::move(indent)) {}

// --- layout ---

void Renderer::startNewLine() {
  if (indent_.empty()) {
    // With no indentation everything stands on one line: a blank still has to part two fields
    // (and a field from the closing brace), or "a: 1" and "b: 2" would run together as "a: 1b: 2".
    if (!out_.empty() && out_.back() != '{' && out_.back() != ' ') out_.put(' ');
    return;
  }
  // Nothing is added at the start of the output or right after a line break, so a document does
  // not begin with an empty line.
  if (!out_.empty() && out_.back() != '\n') {
    out_.put('\n');
    out_.append(currIndent_);
  }
}

void Renderer::writePropertyName() {
  // No name on the stack means a top-level value, which is written bare. Otherwise the name is
  // read but not popped, so consecutive elements of a listing each repeat it, as a repeated field
  // requires.
  if (fieldNames_.empty()) return;
  startNewLine();
  const Identifier* name = fieldNames_.back();
  // The remembered text includes the separator, for example `port: `; the lambda runs when the
  // cache does not hold the name.
  out_.append(names_.get(name, [name](std::string& text) {
    util::appendUtf8(text, name->name());
    text += ": ";
  }));
}

void Renderer::startMessage() {
  out_.put('{');
  increaseIndent();
}

void Renderer::endMessage() {
  // The indentation drops before the line break so that the closing brace lines up with the field
  // that opened the message.
  decreaseIndent();
  // When the last character is still the opening brace the message has no fields and closes on the
  // same line as `{}`.
  if (out_.empty() || out_.back() != '{') startNewLine();
  out_.put('}');
}

void Renderer::startWrapper() {
  if (!requiresWrapper()) return;
  writePropertyName();
  startMessage();
}

void Renderer::endWrapper() {
  // The condition is evaluated afresh here, so `wrapping_` must be back to its state at
  // `startWrapper`, or the braces will not balance.
  if (requiresWrapper()) endMessage();
}

void Renderer::startMaplike() {
  if (requiresWrapper()) {
    // The outer name must be written before `it` is pushed, since `writePropertyName` uses the
    // last name. The entries that follow are then written as `it` fields inside the new message.
    writePropertyName();
    fieldNames_.push_back(kIt);
    startMessage();
  }
  // Pushed after the test above, which has to see the surrounding context rather than this one.
  wrapping_.push_back(true);
}

void Renderer::endMaplike() {
  // Popped first so that `requiresWrapper` sees the same context as in `startMaplike` and closes
  // exactly what was opened there.
  wrapping_.pop_back();
  if (requiresWrapper()) {
    endMessage();
    fieldNames_.pop_back();
  }
}

// --- values ---

void Renderer::visitBoolean(bool value) {
  writePropertyName();
  out_.append(value ? std::string_view("true") : std::string_view("false"));
}
void Renderer::visitInt(int64_t value) {
  writePropertyName();
  appendInt(out_, value);
}
void Renderer::visitFloat(double value) {
  writePropertyName();
  appendFloat(out_, value);
}
void Renderer::visitNull(const Value&) {
  writePropertyName();
  out_.append(std::string_view("null"));
}
void Renderer::visitString(VmString* value) {
  writePropertyName();
  util::CharEscapers::json().appendQuoted(value->view(), '"', out_);
}
void Renderer::visitRenderDirective(VmTyped* directive) {
  writePropertyName();
  appendDirectiveText(directive, out_.flush());
}

void Renderer::writeTextForm(VmValue* value) {
  writePropertyName();
  util::appendUtf8(out_, value->toString());
}
void Renderer::visitPair(VmPair* value) { writeTextForm(value); }
void Renderer::visitIntSeq(VmIntSeq* value) { writeTextForm(value); }
void Renderer::visitRegex(VmRegex* value) { writeTextForm(value); }
void Renderer::visitReference(VmReference* value) { writeTextForm(value); }

// These refusals name no source section: the value, not a member, is at fault.
void Renderer::cannotRender(const Value& value) {
  throw VmExceptionBuilder()
      .evalError("cannotRenderTypeAddConverter", {classArgument(value), MessageArgument(name_)})
      .withProgramValue("Value", value)
      .build();
}
void Renderer::visitBytes(VmBytes* value) { cannotRender(value->self()); }
void Renderer::visitDataSize(VmDataSize* value) { cannotRender(value->self()); }
void Renderer::startDynamic(VmDynamic* value) { cannotRender(value->self()); }

void Renderer::visitDuration(VmDuration* value) {
  writePropertyName();
  startMessage();
  int64_t total = totalNanos(value);
  // Integer division truncates toward zero, so both fields carry the same sign: -1.5 seconds is
  // -1500000000 ns and gives `seconds: -1` and `nanos: -500000000`. Both are written even when
  // zero.
  for (auto [name, amount] : {std::pair{kSeconds, total / 1000000000}, std::pair{kNanos, total % 1000000000}}) {
    fieldNames_.push_back(name);
    writePropertyName();
    appendInt(out_, amount);
    fieldNames_.pop_back();
  }
  endMessage();
}

void Renderer::startTyped(VmTyped*) {
  // The object's own properties are not collection items, even when the object itself is one.
  wrapping_.push_back(false);
  // A top-level object has no field name and gets no braces: its fields stand directly in the
  // document.
  if (!fieldNames_.empty()) {
    writePropertyName();
    startMessage();
  }
}

void Renderer::endTyped(VmTyped*, bool) {
  wrapping_.pop_back();
  // `fieldNames_` must be as empty or filled as it was in `startTyped`, since this same test
  // decides whether there is a brace to close.
  if (!fieldNames_.empty()) endMessage();
}

// --- members ---

void Renderer::visitElement(int64_t, const Value& value, bool) {
  // Tested before `true` is pushed below, because the answer concerns the collection's
  // surroundings and not the element's contents.
  bool wrapped = requiresWrapper();
  if (wrapped) fieldNames_.push_back(kIt);
  // For a union element type, 1 in a property `xs` declared as a listing of `Int | String` becomes
  // `xs: {`, `it_Int: 1`, `}`. Without a matching alternative the element is written directly as
  // `xs: 1`.
  const Identifier* alternative = computeName(elementType_, value);
  if (alternative) {
    writePropertyName();
    startMessage();
    fieldNames_.push_back(alternative);
  }
  wrapping_.push_back(true);
  visit(value);
  wrapping_.pop_back();
  if (alternative) {
    fieldNames_.pop_back();
    endMessage();
  }
  if (wrapped) fieldNames_.pop_back();
}

void Renderer::visitEntryKey(const Value& key, bool) {
  bool directive = isRenderDirective(key);
  // Other keys are refused before any part of the entry is written.
  if (!key.isString() && !key.isInt() && !key.isBoolean() && !directive) {
    throw VmExceptionBuilder().evalError("cannotRenderProtobufMapKey").withProgramValue("Key", key).build();
  }
  writePropertyName();
  // Opens the message for one entry and leaves it open, so a call of `visitEntryValue` must follow
  // to write the `value` field and the closing brace.
  startMessage();
  startNewLine();
  out_.append(std::string_view("key: "));
  if (key.isString()) {
    util::CharEscapers::json().appendQuoted(key.asString()->view(), '"', out_);
  } else if (key.isInt()) {
    appendInt(out_, key.asInt());
  } else if (key.isBoolean()) {
    out_.append(key.asBoolean() ? std::string_view("true") : std::string_view("false"));
  } else {
    appendDirectiveText(key.as<VmTyped>(), out_.flush());
  }
}

void Renderer::visitEntryValue(const Value& value) {
  fieldNames_.push_back(kValue);
  visit(value);
  fieldNames_.pop_back();
  // Closes the message that `visitEntryKey` opened, once the `value` name is off the stack.
  endMessage();
}

void Renderer::visitProperty(const Identifier* name, const Value& value, bool) {
  // Restored at the end, because this property may belong to an object inside a collection whose
  // remaining elements still need the outer element type.
  const ProtobufType* savedElementType = elementType_;
  fieldNames_.push_back(name);
  bool wrappedInAlternative = false;
  // An enclosing value that is not a typed object has no declared property types, so its property
  // is written by its value alone.
  VmTyped* owner = enclosingValue_ ? enclosingValue_->self().dyn<VmTyped>() : nullptr;
  if (const ProtobufType* declared = owner ? declaredTypes_.ofProperty(owner, name) : nullptr) {
    if (const Identifier* alternative = computeName(declared, value)) {
      // The property's own name has to go out before the alternative is pushed: 80 in `port: Int |
      // String` becomes `port: {`, `it_Int: 80`, `}`.
      writePropertyName();
      fieldNames_.push_back(alternative);
      startMessage();
      wrappedInAlternative = true;
    } else if (DeclaredTypes::isCollection(declared)) {
      elementType_ = declared->element;
    } else if (declared->kind == ProtobufType::Kind::OpenClass) {
      VmClass* open = declared->node->getVmClass();
      // A property declared with an open class accepts values of exactly that class; an instance
      // of a subclass is an error here.
      if (VmUtils::getClass(value) != open) {
        throw VmExceptionBuilder()
            .evalError("cannotRenderSubtypeForProtobuf", {classArgument(value), MessageArgument(open->self())})
            .build();
      }
    }
  }
  visit(value);
  if (wrappedInAlternative) {
    endMessage();
    fieldNames_.pop_back();
  }
  elementType_ = savedElementType;
  fieldNames_.pop_back();
}

// Null means the value gets no alternative field, either because the type is missing or no union,
// or because none of its alternatives matches.
const Identifier* Renderer::computeName(const ProtobufType* type, const Value& value) {
  if (!type || type->kind != ProtobufType::Kind::Union) return nullptr;
  std::string name;
  if (!DeclaredTypes::matchAlternative(type, value, name)) return nullptr;
  return alternativeField(name);
}

// --- documents ---

void Renderer::checkTopLevelValue(const Value& value) {
  if (value.isString() || value.isInt() || value.isFloat() || value.isBoolean()) return;
  if (value.isKind(HeapKind::Typed) || value.isKind(HeapKind::Duration)) return;
  throw VmExceptionBuilder()
      .evalError("invalidProtobufTopLevelValue", {MessageArgument(std::string(kindName(value)))})
      .build();
}

void Renderer::visitTopLevelValue(const Value& value) {
  // Checked before visiting, so a refused value fails without any output.
  checkTopLevelValue(value);
  // A top-level value stands in no collection; this entry is the base on which nested contexts are
  // pushed.
  wrapping_.push_back(false);
  visit(value);
  wrapping_.pop_back();
}

void Renderer::visitDocument(const Value& value) {
  visitTopLevelValue(value);
  if (!indent_.empty()) startNewLine();  // a one-line document has no final line break
}

// --- entry points ---

std::unique_ptr<Renderer> RendererNodes::createRenderer(VmTyped* renderer, std::string& builder) {
  std::string indent = readStringSetting(renderer, "indent");
  return std::make_unique<Renderer>(builder, std::move(indent), VylConverter::fromRenderer(renderer));
}

std::string RendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  return renderToText<RendererNodes>(renderer, value, true);
}

std::string RendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<RendererNodes>(renderer, value, false);
}

std::string RendererNodes::renderTypeMember(VmTyped*, const Value& type) { return renderType(type); }

std::string RendererNodes::renderType(const Value& value, TypeNode* node) {
  // A given type node takes precedence and the value is then ignored, which lets `alternativeName`
  // pass an empty one.
  VmClass* c = node ? node->getVmClass() : VmUtils::getClass(value);
  if (!c) {
    VmExceptionBuilder b;
    b.evalError("cannotResolveTypeForProtobuf");
    // The value is attached to the error just when it was the source of the class; beside a node
    // it may be empty.
    if (!node) b.withProgramValue("Value", value);
    throw b.build();
  }
  std::u16string simpleName = util::fromUtf8(c->getClassInfo().simpleName());
  std::u16string storage;
  return util::toUtf8(util::CharEscapers::protobufTypeName().escape(simpleName, storage));
}

}  // namespace vyl::core::stdlib::protobuf
