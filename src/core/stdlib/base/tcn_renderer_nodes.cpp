// The Tcn renderer: object bodies, members by enclosing kind, standalone values and literals.
#include "core/stdlib/base/tcn_renderer_nodes.h"

#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_regex.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/text_output.h"
#include "core/util/utf8_append.h"
#include "parser/lexer.h"

namespace vyl::core::stdlib::base {

using namespace vyl::core::runtime;
using Renderer = TcnRendererNodes::TcnRenderer;

namespace {

// These four kinds are written as a body in braces, so the answer decides what follows a name or
// key: a space for a body, " = " for anything else. A render directive object is Typed and counts
// here as well, so callers that must treat it differently test for it separately.
bool isObjectKind(const Value& value) {
  if (!value.isObject()) return false;
  switch (value.heap()->heapKind()) {
    case HeapKind::Typed:
    case HeapKind::Dynamic:
    case HeapKind::Listing:
    case HeapKind::Mapping:
      return true;
    default:
      return false;
  }
}

bool isTcnRenderDirective(const VmTyped* value) {
  return isClassNamed(value->getVmClass(), "vyl:base", "TcnRenderDirective");
}

}  // namespace

// The two formatters differ in their first argument: `valueFormatter_` may spread a text over
// several lines, while `regexFormatter_` keeps it on one. Regex patterns and the cached property
// names rely on the single line.
Renderer::TcnRenderer(std::string& builder, std::string indent, bool omitNullProperties,
                      bool useCustomStringDelimiters, VylConverter converter)
    : AbstractStringRenderer("Tcn", std::move(converter), omitNullProperties, false, builder, std::move(indent)),
      valueFormatter_(true, useCustomStringDelimiters),
      regexFormatter_(false, useCustomStringDelimiters) {}

// --- scalars ---

void Renderer::visitBoolean(bool value) { out_.append(value ? std::string_view("true") : std::string_view("false")); }

void Renderer::visitBytes(VmBytes* value) {
  out_.append("Bytes(");
  bool first = true;
  for (uint8_t b : value->bytes()) {
    if (!first) out_.append(", ");
    // The separator goes before every byte but the first, so an empty value comes out as
    // `Bytes()`.
    first = false;
    appendInt(out_, b);
  }
  out_.put(')');
}

void Renderer::visitDataSize(VmDataSize* value) {
  appendUnitAmount(out_, value->getValue());
  out_.put('.');
  // `flush` hands out the string behind `out_` with the pending text already in it. Appending to
  // that string without the flush would put the symbol before the amount and the dot.
  util::appendUtf8(out_.flush(), unitInfo(value->getUnit()).symbol);
}

void Renderer::visitDuration(VmDuration* value) {
  appendUnitAmount(out_, value->getValue());
  out_.put('.');
  util::appendUtf8(out_.flush(), unitInfo(value->getUnit()).symbol);
}

void Renderer::visitFloat(double value) { appendFloat(out_, value); }

void Renderer::visitInt(int64_t value) { appendInt(out_, value); }

void Renderer::visitIntSeq(VmIntSeq* value) {
  out_.append("IntSeq(");
  appendInt(out_, value->getStart());
  out_.append(", ");
  appendInt(out_, value->getEnd());
  out_.put(')');
  // A step of 1 is left out: 0 to 10 by 1 gives `IntSeq(0, 10)`, by 2 gives `IntSeq(0,
  // 10).step(2)`.
  if (value->getStep() != 1) {
    out_.append(".step(");
    appendInt(out_, value->getStep());
    out_.put(')');
  }
}

void Renderer::visitNull(const Value&) { out_.append("null"); }

void Renderer::visitPair(VmPair* value) {
  // The components are written as they are: the walk converts only what it visits as members.
  out_.append("Pair(");
  visitStandalone(value->getFirst());
  out_.append(", ");
  visitStandalone(value->getSecond());
  out_.put(')');
}

void Renderer::visitRegex(VmRegex* value) {
  out_.append("Regex(");
  regexFormatter_.formatStringValue(value->getPatternText()->view(), currIndent_, std::string_view(), out_);
  out_.put(')');
}

void Renderer::visitString(VmString* value) {
  // The lines of a multi-line literal stand one level deeper than the member.
  valueFormatter_.formatStringValue(value->view(), currIndent_, indent_, out_);
}

// Catches the directive object before the base class would write it as a body in braces; any other
// typed object takes the base's path through `startTyped` and its members.
void Renderer::visitTyped(VmTyped* value) {
  if (!isTcnRenderDirective(value)) {
    AbstractRenderer::visitTyped(value);
    return;
  }
  Value before = readSetting(value, "before");
  // The texts around the value go out raw, without quotes or escapes, and one that is not a String
  // is skipped. The value between them is visited normally and so gets its usual literal or body.
  if (before.isString()) before.asString()->appendUtf8(out_.flush());
  visit(readSetting(value, "value"));
  Value after = readSetting(value, "after");
  if (after.isString()) after.asString()->appendUtf8(out_.flush());
}

void Renderer::visitRenderDirective(VmTyped* directive) { appendDirectiveText(directive, out_.flush()); }

// --- object bodies ---

void Renderer::startObject(VmValue* value) {
  if (isDocument_ && value == rootValue_) return;  // a document's top-level object has no braces
  // `newline_` is a ready-made copy of a line feed plus `currIndent_`, so both must grow together.
  // With an indent of two spaces it goes from "\n" to "\n" and two spaces at the first level.
  increaseIndent();
  newline_.append(indent_);
  out_.put('{');
}

void Renderer::endObject(VmValue* value, bool isEmpty) {
  if (isDocument_ && value == rootValue_) return;
  decreaseIndent();
  // Must follow `decreaseIndent`: the text is cut to the outer indentation plus one for the line
  // feed, which puts the closing brace in the column of the line that opened the body. An empty
  // body skips the line and ends as `{}`.
  newline_.resize(currIndent_.size() + 1);
  if (!isEmpty) startNewLine();
  out_.put('}');
}

void Renderer::startDynamic(VmDynamic* value) { startObject(value); }
void Renderer::startListing(VmListing* value) { startObject(value); }
void Renderer::startMapping(VmMapping* value) { startObject(value); }
void Renderer::startTyped(VmTyped* value) { startObject(value); }
void Renderer::endDynamic(VmDynamic* value, bool isEmpty) { endObject(value, isEmpty); }
void Renderer::endListing(VmListing* value, bool isEmpty) { endObject(value, isEmpty); }
void Renderer::endMapping(VmMapping* value, bool isEmpty) { endObject(value, isEmpty); }
void Renderer::endTyped(VmTyped* value, bool isEmpty) { endObject(value, isEmpty); }

// --- members ---

Renderer::Enclosing Renderer::enclosingKind() const {
  // Without an enclosing value the place counts as an object body. A Listing, Mapping, Dynamic or
  // Typed parent gets there through the default case.
  if (!enclosingValue_) return Enclosing::Object;
  switch (enclosingValue_->heapKind()) {
    case HeapKind::List:
    case HeapKind::Set:
      return Enclosing::Collection;
    case HeapKind::Map:
      return Enclosing::Map;
    default:
      return Enclosing::Object;
  }
}

// Writes a value in a place where no name or key introduces it, so an object needs `new` in front
// of its body. Scalars fall through to `visit` unchanged, and so does a render directive, whose
// text must stand without `new`.
void Renderer::visitStandalone(const Value& value, bool parentInferred) {
  if (isObjectKind(value) || value.isKind(HeapKind::Function)) {
    if (isRenderDirective(value)) {
      visit(value);
      return;
    }
    out_.append("new ");
    // With the flag on, a Mapping inside a List becomes `new Mapping {`, and a Typed object is
    // named `Dynamic`. A TcnRenderDirective gets no parent name, because what follows is its own
    // before text, value and after text rather than a body.
    if (nameParentsWhereNotInferred_ && !parentInferred && isObjectKind(value)) {
      auto* typed = value.dyn<VmTyped>();
      if (!typed || !isTcnRenderDirective(typed)) {
        out_.append(value.isKind(HeapKind::Listing)   ? std::string_view("Listing ")
                    : value.isKind(HeapKind::Mapping) ? std::string_view("Mapping ")
                                                      : std::string_view("Dynamic "));
      }
    }
  }
  visit(value);
}

void Renderer::writePropertyName(const Identifier* name, bool isObject) {
  // The cached text ends in " = "; an object's body follows the name after a space alone.
  const std::string& text = names_.get(name, [&](std::string& written) {
    std::u16string_view name16 = name->name();
    if (parser::Lexer::isRegularIdentifier(name16)) {
      util::appendUtf8(written, name16);
    } else if (parser::Lexer::isQuotableIdentifier(name16) && !util::hasUnpairedSurrogate(name16)) {
      util::appendUtf8(written, parser::Lexer::maybeQuoteIdentifier(name16));
    } else {
      // No identifier can carry this name (a backquote or a line break in it, or a surrogate
      // without its pair, which has no UTF-8 form and would come out as "?"): it is written as
      // an entry with a String key, whose literal escapes what it must, so the name and the
      // value are kept. That literal is a single line, so it does not depend on the
      // indentation and can be kept with the rest.
      written += '[';
      regexFormatter_.formatStringValue(name16, std::string_view(), written);
      written += ']';
    }
    written.append(" = ");
  });
  // Cutting two characters removes "= " and keeps the space: "foo = " has 6 characters, and its
  // first 4 give "foo ", ready for the brace. One cached text therefore serves both forms, and the
  // ending written above must stay exactly " = ".
  out_.append(std::string_view(text.data(), isObject ? text.size() - 2 : text.size()));
}

void Renderer::visitProperty(const Identifier* name, const Value& value, bool) {
  // When nothing has been written yet this is the first member of a document, whose top-level
  // object wrote no brace, so a line feed here would leave a blank first line.
  if (!out_.empty()) startNewLine();
  writePropertyName(name, isObjectKind(value));
  // `visitScalar` tells whether it has written the value; what it declines goes through the
  // general `visit`.
  if (!visitScalar(*this, value)) visit(value);
}

void Renderer::visitElement(int64_t, const Value& value, bool isFirst) {
  // Members of a List or Set stay on one line with commas between them, as in `List(1, 2)`; in an
  // object body each element gets a line of its own.
  if (enclosingKind() != Enclosing::Object) {
    if (!isFirst) out_.append(", ");
    visitStandalone(value);
    return;
  }
  startNewLine();
  if (value.isString()) {
    // Unlike `visitString`, this passes no extra indentation, so the lines of a multi-line element
    // stand in the element's own column instead of one level deeper.
    valueFormatter_.formatStringValue(value.asString()->view(), currIndent_, std::string_view(), out_);
  } else {
    visitStandalone(value, true);
  }
}

void Renderer::visitEntryKey(const Value& key, bool isFirst) {
  // A Map is written as a flat argument list, as in `Map("a", 1, "b", 2)`. The key writes a comma
  // unless it is the first, and `visitEntryValue` puts one before each value.
  if (enclosingKind() == Enclosing::Map) {
    if (!isFirst) out_.append(", ");
    visitStandalone(key);
    return;
  }
  startNewLine();
  out_.put('[');
  visitStandalone(key);
  out_.put(']');
}

void Renderer::visitEntryValue(const Value& value) {
  if (enclosingKind() == Enclosing::Map) {
    out_.append(", ");
    visitStandalone(value);
    return;
  }
  // The key's bracket is already closed, so the result is `["a"] = 1` for a scalar and `["a"] {`
  // for an object.
  out_.append(isObjectKind(value) ? " " : " = ");
  if (!visitScalar(*this, value)) visit(value);
}

// --- documents ---

void Renderer::visitDocument(const Value& value) {
  // A document is a run of properties and entries without outer braces, so only a Typed or Dynamic
  // value can be its top level. The test comes before any output, so a rejected value leaves the
  // builder untouched.
  if (!value.isKind(HeapKind::Typed) && !value.isKind(HeapKind::Dynamic)) {
    throw VmExceptionBuilder()
        .evalError("invalidTcnTopLevelValue", {classArgument(value)})
        .withProgramValue("Value", value)
        .build();
  }
  // Both fields must be set before the visit, since `startObject` and `endObject` compare against
  // them to leave out the outermost braces. The comparison is by identity, so an equal but
  // separate object further down keeps its braces.
  isDocument_ = true;
  rootValue_ = value.heap();
  size_t start = out_.size();
  visit(value);
  // Comparing with the size at the start ignores text the builder already held: an object without
  // any output adds no line feed.
  if (out_.size() > start) out_.put('\n');
}

void Renderer::visitTopLevelValue(const Value& value) {
  // `isDocument_` stays as it is, false by default, so a single rendered object keeps its braces.
  rootValue_ = value.heap();
  visit(value);
}

// --- entry points ---

std::unique_ptr<Renderer> TcnRendererNodes::createRenderer(VmTyped* renderer, std::string& builder) {
  std::string indent = readStringSetting(renderer, "indent");
  bool omitNullProperties = readBooleanSetting(renderer, "omitNullProperties");
  bool useCustomStringDelimiters = readBooleanSetting(renderer, "useCustomStringDelimiters");
  return std::make_unique<Renderer>(builder, std::move(indent), omitNullProperties, useCustomStringDelimiters,
                                    VylConverter::fromRenderer(renderer));
}

std::string TcnRendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  // The last argument is what separates the two entry points: true asks for a whole document,
  // false for a single value.
  return renderToText<TcnRendererNodes>(renderer, value, true);
}

std::string TcnRendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<TcnRendererNodes>(renderer, value, false);
}

}  // namespace vyl::core::stdlib::base
