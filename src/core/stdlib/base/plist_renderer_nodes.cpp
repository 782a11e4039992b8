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

// Writes a value as an XML property list while the base class walks it. The start hooks only
// deepen the indent; the first member writes the opening tag, and `close` steps the indent back
// and writes the end. Both flags passed as `true` stand where the properties renderer passes
// `omitNullProperties`. `visitDocument` puts the XML frame around the same walk that a single
// value gets bare.
Renderer::PListRenderer(std::string& builder, std::string indent, VylConverter converter)
    : AbstractStringRenderer("XML property list", std::move(converter), true, true, builder, std::move(indent)) {}

// --- scalars ---

void Renderer::visitString(VmString* value) {
  out_.append("<string>");
  appendXmlText(util::CharEscapers::plist(), value->view(), out_, Value::ofHeap(value));
  out_.append("</string>");
}

void Renderer::visitInt(int64_t value) {
  out_.append("<integer>");
  appendInt(out_, value);
  out_.append("</integer>");
}

void Renderer::visitFloat(double value) {
  out_.append("<real>");
  // NaN and the infinities are spelled out here, so `appendFloat` gets finite numbers only;
  // negative infinity becomes `<real>-infinity</real>`.
  if (std::isnan(value)) {
    out_.append("nan");
  } else if (std::isinf(value)) {
    out_.append(value > 0 ? "+infinity" : "-infinity");
  } else {
    appendFloat(out_, value);
  }
  out_.append("</real>");
}

void Renderer::visitBoolean(bool value) { out_.append(value ? std::string_view("<true/>") : std::string_view("<false/>")); }

void Renderer::visitBytes(VmBytes* value) {
  out_.append("<data>");
  out_.append(util::ByteArrayUtils::base64(value->bytes()));
  out_.append("</data>");
}

void Renderer::visitRenderDirective(VmTyped* directive) { appendDirectiveText(directive, out_.flush()); }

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
  // The indent steps back first, so that a closing tag lines up with its container and not with
  // the members.
  decreaseIndent();
  out_.append(currIndent_);
  if (isEmpty) {
    out_.put('<');
    out_.append(tag);
    out_.append("/>");
  } else {
    out_.append("</");
    out_.append(tag);
    out_.put('>');
  }
}

// The tag has to agree with the one the first member opened: elements open `array`, properties and
// entries open `dict`. A Dynamic with no members has length 0 and ends as `<dict/>`.
void Renderer::endDynamic(VmDynamic* value, bool isEmpty) { close(value->getLength() > 0 ? "array" : "dict", isEmpty); }
void Renderer::endList(VmList* value) { close("array", value->isEmpty()); }
void Renderer::endSet(VmSet* value) { close("array", value->isEmpty()); }

void Renderer::writeKey(std::u16string_view key) {
  out_.append(currIndent_);
  out_.append("<key>");
  appendXmlText(util::CharEscapers::plist(), key, out_, Value());
  out_.append("</key>\n");
}

void Renderer::visitProperty(const Identifier* name, const Value& value, bool isFirst) {
  if (isFirst) out_.append("<dict>\n");
  out_.append(currIndent_);
  // The indent is written apart from the cached text, because the same property name can occur at
  // different depths.
  out_.append(keys_.get(name, [name](std::string& text) {
    text += "<key>";
    appendXmlText(util::CharEscapers::plist(), name->name(), text, Value());
    text += "</key>\n";
  }));
  out_.append(currIndent_);
  visit(value);
  out_.put('\n');
}

void Renderer::visitElement(int64_t, const Value& value, bool isFirst) {
  if (isFirst) out_.append("<array>\n");
  out_.append(currIndent_);
  visit(value);
  out_.put('\n');
}

void Renderer::visitEntryKey(const Value& key, bool isFirst) {
  if (isFirst) out_.append("<dict>\n");
  // A directive used as a key is replaced by its text, which then passes the String check and is
  // escaped by `writeKey` like any other key.
  Value k = isRenderDirective(key) ? VmUtils::readTextProperty(key.as<VmTyped>()) : key;
  // The error gets the original `key`, not the text read from it. It has to leave the method, as
  // the next line reads `k` as a String.
  if (!k.isString()) cannotRenderNonStringKey(key);
  writeKey(k.asString()->view());
  // The value's indent is written here because `visitEntryValue` starts directly with the value.
  out_.append(currIndent_);
}

void Renderer::visitEntryValue(const Value& value) {
  visit(value);
  out_.put('\n');
}

// --- documents ---

void Renderer::visitDocument(const Value& value) {
  // The check comes before the header, so a rejected value leaves no half-written document behind.
  if (!asObjectLike(value) && !value.isKind(HeapKind::List) && !value.isKind(HeapKind::Set) &&
      !value.isKind(HeapKind::Map)) {
    throw VmExceptionBuilder()
        .evalError("invalidPListTopLevelValue", {classArgument(value)})
        .withProgramValue("Value", value)
        .build();
  }
  out_.append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n");
  visit(value);
  // A container's end writes no line break after its tag, so the break before `</plist>` is added
  // here.
  out_.append("\n</plist>\n");
}

// --- entry points ---

std::unique_ptr<Renderer> PListRendererNodes::createRenderer(VmTyped* renderer, std::string& builder) {
  std::string indent = readStringSetting(renderer, "indent");
  // The renderer writes into the caller's `builder`, which therefore has to outlive it.
  return std::make_unique<Renderer>(builder, std::move(indent), VylConverter::fromRenderer(renderer));
}

std::string PListRendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  // Differs from `renderValue` only in the last argument, which asks for a whole document.
  return renderToText<PListRendererNodes>(renderer, value, true);
}

std::string PListRendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<PListRendererNodes>(renderer, value, false);
}

}  // namespace vyl::core::stdlib::base
