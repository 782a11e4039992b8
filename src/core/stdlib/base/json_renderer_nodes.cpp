// The JSON renderer: layout, keys, strings through the JSON escaper, numbers and refusals.
#include "core/stdlib/base/json_renderer_nodes.h"

#include <cmath>

#include "core/runtime/vm_exception.h"
#include "core/stdlib/value_kinds.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/text_output.h"
#include "core/util/char_escapers.h"

namespace vyl::core::stdlib::base {

using namespace vyl::core::runtime;
using Renderer = JsonRendererNodes::JsonRenderer;

// The single flag fills two parameters of the base class. The members below test `indent_`, not
// `indent`, because the parameter has been moved from by then. An empty indent gives `:` and `,`;
// two spaces give `: ` and a comma with a line feed.
Renderer::JsonRenderer(std::string& builder, std::string indent, bool omitNullProperties, VylConverter converter)
    : AbstractStringRenderer("JSON", std::move(converter), omitNullProperties, omitNullProperties, builder,
                             std::move(indent)),
      escaper_(util::CharEscapers::json()),
      separator_(indent_.empty() ? std::string_view(":") : std::string_view(": ")),
      memberBreak_(indent_.empty() ? "," : ",\n") {}

void Renderer::visitBoolean(bool value) { out_.append(value ? std::string_view("true") : std::string_view("false")); }
// JSON has no form for this type, so it is refused with an error that points to a converter. The
// data size, duration, sequence, pair and regex visitors do the same.
void Renderer::visitBytes(VmBytes* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitDataSize(VmDataSize* value) {
  cannotRenderTypeAddConverter(value->self());
}
void Renderer::visitDuration(VmDuration* value) {
  cannotRenderTypeAddConverter(value->self());
}
void Renderer::visitIntSeq(VmIntSeq* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitPair(VmPair* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitRegex(VmRegex* value) { cannotRenderTypeAddConverter(value->self()); }

void Renderer::visitFloat(double value) {
  // JSON has no literal for NaN or the infinities, so these throw before anything is appended.
  if (!std::isfinite(value)) {
    throw VmExceptionBuilder()
        .evalError("cannotRenderValue", {MessageArgument(Value::ofFloat(value)), MessageArgument(name_)})
        .build();
  }
  appendFloat(out_, value);
}

void Renderer::visitInt(int64_t value) { appendInt(out_, value); }
void Renderer::visitNull(const Value&) { out_.append(std::string_view("null")); }
void Renderer::visitString(VmString* value) { escaper_.appendQuoted(value->view(), '"', out_); }

void Renderer::startDynamic(VmDynamic* value) {
  // A single element is enough to make the Dynamic an array. `endDynamic` repeats this test and
  // has to agree with it, or the brackets would not match.
  if (value->getLength() > 0) {
    doBeginArray();
  } else {
    doBeginObject();
  }
}

void Renderer::endDynamic(VmDynamic* value, bool isEmpty) { end(isEmpty, value->getLength() > 0 ? ']' : '}'); }
// Emptiness is asked of the list itself, while `endMap` depends on what was really written.
void Renderer::endList(VmList* value) { end(value->isEmpty(), ']'); }
void Renderer::endSet(VmSet* value) { end(value->isEmpty(), ']'); }
// Every entry of a map can have been skipped as null; the walk tells.
void Renderer::endMap(VmMap*) { end(mapIsEmpty_, '}'); }

void Renderer::visitElement(int64_t, const Value& value, bool isFirst) {
  startMember(isFirst);
  // `visitScalar` gets the first try; the full `visit` runs only when it reports false.
  if (!visitScalar(*this, value)) visit(value);
}

void Renderer::visitProperty(const Identifier* name, const Value& value, bool isFirst) {
  startMember(isFirst);
  // The cached text is the complete key: quotes, escaped name and separator. With indenting,
  // `port` is stored as `"port": `. The separator can be part of it because it does not change
  // during the renderer's life.
  out_.append(names_.get(name, [&](std::string& text) {
    escaper_.appendQuoted(name->name(), '"', text);
    text.append(separator_);
  }));
  if (!visitScalar(*this, value)) visit(value);
}

void Renderer::visitEntryKey(const Value& key, bool isFirst) {
  startMember(isFirst);
  // A key must be a String or a render directive. The separator after this chain is shared by
  // both, so neither branch writes it.
  if (key.isString()) {
    escaper_.appendQuoted(key.asString()->view(), '"', out_);
  } else if (isRenderDirective(key)) {
    // Flushing first puts the text already written ahead of the directive's text.
    appendDirectiveText(key.as<VmTyped>(), out_.flush());
  } else {
    cannotRenderNonStringKey(key);
  }
  out_.append(separator_);
}

void Renderer::visitRenderDirective(VmTyped* directive) { appendDirectiveText(directive, out_.flush()); }

void Renderer::visitDocument(const Value& value) {
  visit(value);
  // Only a document ends with a line feed; `visitTopLevelValue` writes the bare value.
  out_.put('\n');
}

std::unique_ptr<Renderer> JsonRendererNodes::createRenderer(VmTyped* renderer, std::string& builder) {
  // The settings are read once here, so the new renderer works from its own copies.
  std::string indent = readStringSetting(renderer, "indent");
  bool omitNullProperties = readBooleanSetting(renderer, "omitNullProperties");
  return std::make_unique<Renderer>(builder, std::move(indent), omitNullProperties,
                                    VylConverter::fromRenderer(renderer));
}

std::string JsonRendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  // The final flag is the sole difference from `renderValue`, which passes false.
  return renderToText<JsonRendererNodes>(renderer, value, true);
}

std::string JsonRendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<JsonRendererNodes>(renderer, value, false);
}

}  // namespace vyl::core::stdlib::base
