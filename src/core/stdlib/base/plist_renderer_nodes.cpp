// The property-list renderer: lazy container tags, the scalar vocabulary and the document frame.
#include "core/stdlib/base/plist_renderer_nodes.h"

#include <cmath>

#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/text_output.h"
#include "core/stdlib/value_kinds.h"
#include "core/stdlib/xml_text.h"
#include "core/util/byte_array_utils.h"

namespace vyl::core::stdlib::base {

using namespace vyl::core::runtime;
using Renderer = PListRendererNodes::PListRenderer;

Renderer::PListRenderer(std::string& builder, std::string indent, VylConverter converter)
    : AbstractStringRenderer("XML property list", std::move(converter), true, true, builder, std::move(indent)) {}

// --- scalars ---

void Renderer::visitString(VmString* value) {
  builder_ += "<string>";
  appendXmlText(util::CharEscapers::plist(), value->view(), builder_, Value::ofHeap(value));
  builder_ += "</string>";
}

void Renderer::visitInt(int64_t value) {
  builder_ += "<integer>";
  appendInt(builder_, value);
  builder_ += "</integer>";
}

void Renderer::visitFloat(double value) {
  builder_ += "<real>";
  if (std::isnan(value)) {
    builder_ += "nan";
  } else if (std::isinf(value)) {
    builder_ += value > 0 ? "+infinity" : "-infinity";
  } else {
    appendFloat(builder_, value);
  }
  builder_ += "</real>";
}

void Renderer::visitBoolean(bool value) { builder_ += value ? "<true/>" : "<false/>"; }

void Renderer::visitBytes(VmBytes* value) {
  builder_ += "<data>";
  builder_ += util::ByteArrayUtils::base64(value->bytes());
  builder_ += "</data>";
}

void Renderer::visitRenderDirective(VmTyped* directive) { appendDirectiveText(directive, builder_); }

void Renderer::cannotRenderType(const char* typeName, const Value& value) {
  throw VmExceptionBuilder()
      .evalError("cannotRenderType", {MessageArgument(typeName), MessageArgument(name_)})
      .withProgramValue("Value", value)
      .build();
}

void Renderer::visitNull(const Value& value) { cannotRenderTypeAddConverter(value); }
void Renderer::visitPair(VmPair* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitDataSize(VmDataSize* value) { cannotRenderType("DataSize", value->self()); }
void Renderer::visitDuration(VmDuration* value) { cannotRenderType("Duration", value->self()); }
void Renderer::visitIntSeq(VmIntSeq* value) { cannotRenderType("IntSeq", value->self()); }
void Renderer::visitRegex(VmRegex* value) { cannotRenderType("Regex", value->self()); }

// --- containers and members ---

void Renderer::close(std::string_view tag, bool isEmpty) {
  decreaseIndent();
  builder_ += currIndent_;
  if (isEmpty) {
    builder_ += '<';
    builder_ += tag;
    builder_ += "/>";
  } else {
    builder_ += "</";
    builder_ += tag;
    builder_ += '>';
  }
}

void Renderer::endDynamic(VmDynamic* value, bool isEmpty) { close(value->getLength() > 0 ? "array" : "dict", isEmpty); }
void Renderer::endList(VmList* value) { close("array", value->isEmpty()); }
void Renderer::endSet(VmSet* value) { close("array", value->isEmpty()); }

void Renderer::writeKey(std::u16string_view key) {
  builder_ += currIndent_;
  builder_ += "<key>";
  appendXmlText(util::CharEscapers::plist(), key, builder_, Value());
  builder_ += "</key>\n";
}

void Renderer::visitProperty(const Identifier* name, const Value& value, bool isFirst) {
  if (isFirst) builder_ += "<dict>\n";
  builder_ += currIndent_;
  builder_ += keys_.get(name, [name](std::string& text) {
    text += "<key>";
    appendXmlText(util::CharEscapers::plist(), name->name(), text, Value());
    text += "</key>\n";
  });
  builder_ += currIndent_;
  visit(value);
  builder_ += '\n';
}

void Renderer::visitElement(int64_t, const Value& value, bool isFirst) {
  if (isFirst) builder_ += "<array>\n";
  builder_ += currIndent_;
  visit(value);
  builder_ += '\n';
}

void Renderer::visitEntryKey(const Value& key, bool isFirst) {
  if (isFirst) builder_ += "<dict>\n";
  Value k = isRenderDirective(key) ? VmUtils::readTextProperty(key.as<VmTyped>()) : key;
  if (!k.isString()) cannotRenderNonStringKey(key);
  writeKey(k.asString()->view());
  builder_ += currIndent_;
}

void Renderer::visitEntryValue(const Value& value) {
  visit(value);
  builder_ += '\n';
}

// --- documents ---

void Renderer::visitDocument(const Value& value) {
  if (!asObjectLike(value) && !value.isKind(HeapKind::List) && !value.isKind(HeapKind::Set) &&
      !value.isKind(HeapKind::Map)) {
    throw VmExceptionBuilder()
        .evalError("invalidPListTopLevelValue", {classArgument(value)})
        .withProgramValue("Value", value)
        .build();
  }
  builder_ +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  visit(value);
  builder_ += "\n</plist>\n";
}

// --- entry points ---

std::unique_ptr<Renderer> PListRendererNodes::createRenderer(VmTyped* renderer, std::string& builder) {
  std::string indent = readStringSetting(renderer, "indent");
  return std::make_unique<Renderer>(builder, std::move(indent), VylConverter::fromRenderer(renderer));
}

std::string PListRendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  return renderToText<PListRendererNodes>(renderer, value, true);
}

std::string PListRendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<PListRendererNodes>(renderer, value, false);
}

}  // namespace vyl::core::stdlib::base
