// The Jsonnet renderer: layouts, field names, quoted strings and text blocks, `importstr` and
// `std.extVar()`, numbers and refusals.
#include "core/stdlib/jsonnet/renderer_nodes.h"

#include <array>
#include <cmath>

#include "core/runtime/identifier.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_string.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/value_kinds.h"
#include "core/stdlib/text_output.h"
#include "core/util/char_escapers.h"
#include "core/util/hex_digits.h"
#include "core/util/utf8_append.h"

namespace vyl::core::stdlib::jsonnet {

using namespace vyl::core::runtime;
using Renderer = RendererNodes::Renderer;

namespace {

constexpr std::array<std::u16string_view, 17> kKeywords = {
    u"assert", u"else",   u"error", u"false",     u"for",  u"function", u"if",    u"import", u"importstr",
    u"in",     u"local",  u"null",  u"self",      u"super", u"tailstrict", u"then", u"true"};

bool isIdentifier(std::u16string_view name) {
  if (name.empty()) return false;
  auto letter = [](char16_t c) { return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (!letter(name[0])) return false;
  for (char16_t c : name.substr(1)) {
    if (!letter(c) && !(c >= u'0' && c <= u'9')) return false;
  }
  for (std::u16string_view k : kKeywords) {
    if (k == name) return false;
  }
  return true;
}

// A surrogate without its pair has no UTF-8 form, and Jsonnet refuses its escape ("\ud800" is
// a static error there): no Jsonnet string holds it, so it is refused rather than written as a
// "?" that would read back as another text. The writers find it as they go: `out` is cut back to
// `start`, so that nothing of the refused string stays written.
size_t writtenSize(const std::string& out) { return out.size(); }
size_t writtenSize(const util::TextSink& out) { return out.size(); }
void cutBack(std::string& out, size_t start) { out.resize(start); }
void cutBack(util::TextSink& out, size_t start) { out.unwrite(out.size() - start); }

template <class Out>
[[noreturn]] void refuseUnpairedSurrogate(std::u16string_view text, size_t at, Out& out, size_t start) {
  cutBack(out, start);
  throw VmExceptionBuilder()
      .adhocEvalError("Cannot render character `" + util::codeUnitName(text[at]) +
                      "` as Jsonnet: Jsonnet strings cannot hold it.")
      .withProgramValue("Value", makeString(text))
      .build();
}

bool isJsonnetClass(const VmTyped* value, std::string_view name) {
  return isClassNamed(value->getVmClass(), "vyl:jsonnet", name);
}

VmString* readStringMember(VmTyped* object, std::string_view name) { return expectString(readSetting(object, name)); }

}  // namespace

Renderer::Renderer(std::string& builder, std::string indent, bool omitNullProperties, VylConverter converter)
    : AbstractStringRenderer("Jsonnet", std::move(converter), omitNullProperties, omitNullProperties, builder,
                             std::move(indent)),
      singleLine_(indent_.empty()),
      memberSeparator_(singleLine_ ? ' ' : '\n') {}

// --- scalars ---

void Renderer::visitBoolean(bool value) { out_.append(value ? std::string_view("true") : std::string_view("false")); }
void Renderer::visitBytes(VmBytes* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitDataSize(VmDataSize* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitDuration(VmDuration* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitIntSeq(VmIntSeq* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitPair(VmPair* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitRegex(VmRegex* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitInt(int64_t value) { appendInt(out_, value); }
void Renderer::visitNull(const Value&) { out_.append(std::string_view("null")); }
void Renderer::visitString(VmString* value) { renderAsString(value->view(), out_); }
void Renderer::visitRenderDirective(VmTyped* directive) { appendDirectiveText(directive, out_.flush()); }

// Jsonnet has no literal for not-a-number or the infinities (its numbers are finite), so
// writing "NaN" would give a file that fails when it is evaluated.
void Renderer::visitFloat(double value) {
  if (!std::isfinite(value)) {
    throw VmExceptionBuilder()
        .evalError("cannotRenderValue", {MessageArgument(Value::ofFloat(value)), MessageArgument(name_)})
        .build();
  }
  appendFloat(out_, value);
}

void Renderer::visitTyped(VmTyped* value) {
  if (isJsonnetClass(value, "ImportStr")) {
    out_.append(std::string_view("importstr "));
    RendererNodes::appendQuotedString(readStringMember(value, "path")->view(), out_);
  } else if (isJsonnetClass(value, "ExtVar")) {
    out_.append(std::string_view("std.extVar("));
    renderAsString(readStringMember(value, "name")->view(), out_);
    out_.put(')');
  } else {
    AbstractRenderer::visitTyped(value);
  }
}

// --- arrays and objects ---

void Renderer::startDynamic(VmDynamic* value) { startContainer(value->getLength() > 0 ? '[' : '{'); }

void Renderer::endDynamic(VmDynamic* value, bool isEmpty) {
  if (value->getLength() > 0) {
    endArray(isEmpty);
  } else {
    endObject(isEmpty);
  }
}
void Renderer::endList(VmList* value) { endArray(value->isEmpty()); }
void Renderer::endSet(VmSet* value) { endArray(value->isEmpty()); }
// Every entry of a map can have been skipped as null; the walk tells.
void Renderer::endMap(VmMap*) { endObject(mapIsEmpty_); }

void Renderer::endValue(bool isEmpty) {
  decreaseIndent();
  if (!isEmpty && !singleLine_) {
    out_.append(std::string_view(",\n"));
    out_.append(currIndent_);
  }
}

void Renderer::visitElement(int64_t, const Value& value, bool isFirst) {
  if (!isFirst) out_.put(',');
  if (!(isFirst && singleLine_)) {
    out_.put(memberSeparator_);
    out_.append(currIndent_);
  }
  visit(value);
}

void Renderer::visitProperty(const Identifier* name, const Value& value, bool isFirst) {
  startMember(isFirst);
  // A name written as a text block depends on the current indentation: it is kept as the empty
  // text (no field name is empty: each ends with ": ") and written anew each time.
  const std::string& text = names_.get(name, [&](std::string& t) {
    if (!isTextBlockName(name->name())) renderAsFieldName(name->name(), t);
  });
  if (!text.empty()) {
    out_.append(text);
  } else {
    renderAsFieldName(name->name(), out_);
  }
  visit(value);
}

void Renderer::visitEntryKey(const Value& key, bool isFirst) {
  startMember(isFirst);
  if (key.isString()) {
    renderAsFieldName(key.asString()->view(), out_);
  } else if (isRenderDirective(key)) {
    appendDirectiveText(key.as<VmTyped>(), out_.flush());
    out_.append(std::string_view(": "));
  } else {
    cannotRenderNonStringKey(key);
  }
}

void Renderer::visitDocument(const Value& value) {
  visit(value);
  out_.put('\n');
}

// --- names and strings ---

template <class Out>
void Renderer::renderAsFieldName(std::u16string_view name, Out& out) {
  if (isIdentifier(name)) {
    util::appendUtf8(out, name);
  } else {
    renderAsString(name, out);
  }
  out.append(std::string_view(": "));
}

template <class Out>
void Renderer::renderAsString(std::u16string_view text, Out& out) {
  if (singleLine_ || !RendererNodes::hasTextBlockEnds(text) || !renderAsTextBlock(text, out)) {
    RendererNodes::appendQuotedString(text, out);
  }
}

template <class Out>
bool Renderer::renderAsTextBlock(std::u16string_view text, Out& out) {
  size_t start = writtenSize(out);
  // Every line stands one level deeper than the current indentation; the line feed that ends
  // the text starts the closing line, whose "|||" stands at the current indentation.
  lineStart_.assign(currIndent_).append(indent_);
  out.append(std::string_view("|||\n"));
  out.append(lineStart_);
  size_t at = util::appendUtf8Lines(out, text, lineStart_);
  if (at != std::u16string_view::npos) {
    if (text[at] != u'\r' && text[at] != u'\0') refuseUnpairedSurrogate(text, at, out, start);
    cutBack(out, start);  // a block would not read back as this text
    return false;
  }
  cutBack(out, writtenSize(out) - indent_.size());
  out.append(std::string_view("|||"));
  return true;
}

bool RendererNodes::suitsTextBlock(std::u16string_view text) {
  return hasTextBlockEnds(text) && text.find(u'\r') == std::u16string_view::npos &&
         text.find(u'\0') == std::u16string_view::npos;
}

bool RendererNodes::hasTextBlockEnds(std::u16string_view text) {
  if (text.empty() || text.back() != u'\n') return false;
  size_t first = text.find_first_not_of(u'\n');
  if (first == std::u16string_view::npos) return false;
  char16_t c = text[first];
  return c != u' ' && c != u'\t' && c != u'\x0B' && c != u'\f';
}

template <class Out>
void RendererNodes::appendQuotedString(std::u16string_view text, Out& out) {
  const util::ArrayCharEscaper& single = util::CharEscapers::jsonnetSingleQuoted();
  size_t start = writtenSize(out);
  // Most strings hold no single quote: they are written in one pass, which stops at the first
  // single quote to choose the quotes again.
  size_t at = single.appendQuotedUntil(text, '\'', u'\'', out);
  if (at == std::u16string_view::npos) return;
  if (text[at] == u'\'') {
    cutBack(out, start);
    if (text.find(u'"') == std::u16string_view::npos) {
      at = util::CharEscapers::jsonnetDoubleQuoted().appendQuotedUntil(text, '"', -1, out);
    } else {
      at = single.appendQuotedUntil(text, '\'', -1, out);
    }
    if (at == std::u16string_view::npos) return;
  }
  refuseUnpairedSurrogate(text, at, out, start);
}

// --- entry points ---

std::unique_ptr<Renderer> RendererNodes::createRenderer(VmTyped* renderer, std::string& builder) {
  Value indent = readSetting(renderer, "indent");
  std::string indentText = indent.isNull() ? std::string() : expectString(indent)->toUtf8();
  bool omitNullProperties = readBooleanSetting(renderer, "omitNullProperties");
  return std::make_unique<Renderer>(builder, std::move(indentText), omitNullProperties,
                                    VylConverter::fromRenderer(renderer));
}

std::string RendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  return renderToText<RendererNodes>(renderer, value, true);
}

std::string RendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<RendererNodes>(renderer, value, false);
}

}  // namespace vyl::core::stdlib::jsonnet
