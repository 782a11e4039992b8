// The XML renderer: the declaration and root element, child elements per member, explicit
// elements with attributes, Inline, Comment and CData, and name validation.
#include "core/stdlib/xml/renderer_nodes.h"

#include "core/runtime/base_module.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/member_walk.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/text_output.h"
#include "core/stdlib/value_kinds.h"
#include "core/stdlib/xml_text.h"
#include "core/util/char_escapers.h"
#include "core/util/hex_digits.h"
#include "core/util/utf8_append.h"
#include "core/util/xml/xml_validator.h"

namespace vyl::core::stdlib::xml {

using namespace vyl::core::runtime;
using Renderer = RendererNodes::Renderer;
using Id = BaseModule::ClassId;

namespace {

// The module name is compared along with the class name, so a class called Comment or Inline in
// another module is rendered as an ordinary object.
bool isXmlClass(const VmTyped* value, std::string_view name) {
  return isClassNamed(value->getVmClass(), "vyl:xml", name);
}

// An explicit element: a Dynamic whose `_isXmlElement` is true.
VmDynamic* asExplicitElement(const Value& value) {
  VmDynamic* d = value.dyn<VmDynamic>();
  if (!d) return nullptr;
  static const Identifier* const kMarker = Identifier::get(std::string_view("_isXmlElement"));
  // The marker must be a Boolean and true: without it, or with any other value there, the Dynamic
  // is rendered as a plain object instead of raising an error.
  Value marker = VmUtils::readMemberOrNull(d, MemberKey(kMarker));
  return marker.isBoolean() && marker.asBoolean() ? d : nullptr;
}

VmTyped* asXmlTyped(const Value& value, std::string_view name) {
  VmTyped* t = value.dyn<VmTyped>();
  return t && isXmlClass(t, name) ? t : nullptr;
}

}  // namespace

// The validator and both escapers are chosen from the member xmlVersion_, as the parameter of
// nearly the same name has been moved from by then. This relies on xmlVersion_ being declared
// before them in the class, since members are initialized in declaration order.
Renderer::Renderer(std::string& builder, std::string indent, std::string xmlVersion, std::u16string rootElementName,
                   VmMapping* rootElementAttributes, VylConverter converter)
    : AbstractStringRenderer("XML", std::move(converter), true, true, builder, std::move(indent)),
      xmlVersion_(std::move(xmlVersion)),
      rootElementName_(std::move(rootElementName)),
      rootElementAttributes_(rootElementAttributes),
      validator_(util::xml::XmlValidator::create(xmlVersion_)),
      escaper_(util::CharEscapers::xml(xmlVersion_)),
      attributeEscaper_(util::CharEscapers::xmlAttribute(xmlVersion_)) {
}

// --- scalars ---

void Renderer::visitString(VmString* value) { appendXmlText(escaper_, value->view(), out_, Value::ofHeap(value)); }
void Renderer::visitInt(int64_t value) { appendInt(out_, value); }
void Renderer::visitFloat(double value) { appendFloat(out_, value); }
void Renderer::visitBoolean(bool value) { out_.append(value ? std::string_view("true") : std::string_view("false")); }
// The directive's text bypasses the sink and goes to the string that flush returns, so what was
// written before it has to be flushed first to keep the order.
void Renderer::visitRenderDirective(VmTyped* directive) { appendDirectiveText(directive, out_.flush()); }
void Renderer::visitNull(const Value& value) { cannotRenderTypeAddConverter(value); }
void Renderer::visitBytes(VmBytes* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitDataSize(VmDataSize* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitDuration(VmDuration* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitIntSeq(VmIntSeq* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitPair(VmPair* value) { cannotRenderTypeAddConverter(value->self()); }
void Renderer::visitRegex(VmRegex* value) { cannotRenderTypeAddConverter(value->self()); }

// Comment and CData are written without an element of their own. Inline has no branch here because
// the callers that allow it unwrap it before they call visit.
void Renderer::visitTyped(VmTyped* value) {
  if (isXmlClass(value, "Comment")) {
    writeComment(value);
  } else if (isXmlClass(value, "CData")) {
    writeCData(value);
  } else {
    AbstractRenderer::visitTyped(value);
  }
}

// Callers that accept an explicit element test for it before visit and write it themselves. One
// that arrives here, such as the value of an Inline, stands where its own tag cannot be written.
void Renderer::startDynamic(VmDynamic* value) {
  if (asExplicitElement(value->self())) {
    throw VmExceptionBuilder().evalError("elementNotSupportedHere").withProgramValue("Value", value->self()).build();
  }
}

// Members and elements unwrap an Inline before visiting it, so this refuses one in other places,
// such as the root value of a document or an Inline directly inside another.
void Renderer::startTyped(VmTyped* value) {
  if (isXmlClass(value, "Inline")) {
    throw VmExceptionBuilder().evalError("inlineNotSupportedHere").withProgramValue("Value", value->self()).build();
  }
}

// --- elements ---

void Renderer::startNewLine() {
  // At the very start of the output nothing is written and nothing is counted, so a value rendered
  // without a declaration does not begin with an empty line.
  if (out_.empty()) return;
  // The count is not a position: writeElement compares two readings of it to learn whether its
  // content broke the line.
  ++lineCount_;
  out_.put('\n');
  out_.append(currIndent_);
}

void Renderer::validateName(std::u16string_view name, const char* kind) {
  if (validator_.isValidName(name)) return;
  throw VmExceptionBuilder()
      .evalError("invalidXmlName", {MessageArgument(xmlVersion_), MessageArgument(kind), MessageArgument(util::toUtf8(name))})
      .build();
}

// A property's name is validated when it enters the cache; the cached text is appended at once,
// as the element's content may evict it before the closing tag.
void Renderer::appendName(std::u16string_view name, const Identifier* property) {
  if (!property) {
    util::appendUtf8(out_, name);
    return;
  }
  out_.append(names_.get(property, [&](std::string& text) {
    validateName(name, "element");
    util::appendUtf8(text, name);
  }));
}

// With a two-space indent, element x holding the string "a" stays on one line. If x holds a
// property y = 1 instead, y starts a new line indented by two spaces, the line count rises from 0
// to 1, and the closing tag of x gets its own line.
void Renderer::writeElement(std::u16string_view name, VmMapping* attributes, const Value& content, bool isBlock,
                            bool validate, const Identifier* property) {
  if (isBlock) startNewLine();
  // A property's name is left to appendName, which validates it on a cache miss whatever the
  // validate argument says. Passing false matters only without a property, as for keys that are
  // render directives.
  if (validate && !property) validateName(name, "element");
  out_.put('<');
  appendName(name, property);
  if (attributes) {
    std::vector<MemberSlot> members;
    collectMembers(attributes, members);
    for (const MemberSlot& slot : members) {
      // Only entries become attributes; other members of the mapping, such as properties, are
      // passed over.
      if (!slot.isEntry()) continue;
      Value key = slot.key->value();
      if (!key.isString()) throw VmExceptionBuilder().typeMismatch(key, baseClass(Id::String)).build();
      // The name is written below without escaping, so it has to pass validation first.
      validateName(key.asString()->view(), "attribute");
      Value value = memberValue(attributes, slot);
      out_.put(' ');
      util::appendUtf8(out_, key.asString()->view());
      out_.append("=\"");
      switch (value.tag()) {
        case ValueTag::String:
          // The value stands between double quotes, hence the attribute escaper and not the one
          // for element text.
          appendXmlText(attributeEscaper_, value.asString()->view(), out_, value);
          break;
        case ValueTag::Boolean:
          out_.append(value.asBoolean() ? std::string_view("true") : std::string_view("false"));
          break;
        case ValueTag::Int:
          appendInt(out_, value.asInt());
          break;
        case ValueTag::Float:
          appendFloat(out_, value.asFloat());
          break;
        default:
          throw VmExceptionBuilder().typeMismatch(value, baseClass(Id::String), baseClass(Id::Boolean)).build();
      }
      out_.put('"');
    }
  }
  out_.put('>');
  // Read after the element's own line break and before its content. Read any earlier, that break
  // would count as content and push each closing tag of a block element onto a new line.
  int32_t linesBefore = lineCount_;
  increaseIndent();
  // This branch serves the call from writeExplicitElement, which passes the element itself as
  // content. Sending it through visit would end in the refusal of startDynamic.
  if (VmDynamic* element = asExplicitElement(content)) {
    // Only the element's elements are children, written as they are (no converters).
    std::vector<MemberSlot> members;
    collectMembers(element, members);
    for (const MemberSlot& slot : members) {
      if (slot.isElement()) writeContent(memberValue(element, slot));
    }
  } else {
    visit(content);
  }
  // The indent is restored before the line break, so the closing tag lines up with its opening
  // tag.
  decreaseIndent();
  if (lineCount_ > linesBefore) startNewLine();
  out_.append("</");
  appendName(name, property);
  out_.put('>');
}

// All three settings are read and type-checked before anything is written. A null for attributes
// is refused, as it is not a Mapping; an element without attributes needs an empty one.
void Renderer::writeExplicitElement(VmDynamic* element) {
  Value self = element->self();
  Value name = readSetting(element, "name");
  if (!name.isString()) throw VmExceptionBuilder().typeMismatch(self, baseClass(Id::String)).build();
  Value attributes = readSetting(element, "attributes");
  VmMapping* mapping = attributes.dyn<VmMapping>();
  if (!mapping) throw VmExceptionBuilder().typeMismatch(self, baseClass(Id::Mapping)).build();
  Value block = readSetting(element, "isBlockFormat");
  if (!block.isBoolean()) throw VmExceptionBuilder().typeMismatch(self, baseClass(Id::Boolean)).build();
  writeElement(name.asString()->view(), mapping, self, block.asBoolean(), true);
}

// The value is visited with no tag around it: a property a set to an Inline of an object with b =
// 1 gives only the element b. Since this calls visit and not writeContent, a null value is not
// skipped here.
void Renderer::writeInline(VmTyped* inlineValue) { visit(readSetting(inlineValue, "value")); }

void Renderer::writeContent(const Value& value) {
  // A null element of a sequence leaves no trace in the output.
  if (value.isNull()) return;
  if (VmDynamic* element = asExplicitElement(value)) {
    writeExplicitElement(element);
  } else if (VmTyped* inlineValue = asXmlTyped(value, "Inline")) {
    writeInline(inlineValue);
  } else if (value.isString() || value.isBoolean() || value.isInt() || value.isFloat() ||
             asXmlTyped(value, "CData") || asXmlTyped(value, "Comment")) {
    // Scalars get neither a tag nor a separator, so the neighbouring elements "a" and 1 come out
    // as a1.
    visit(value);
  } else if (isRenderDirective(value)) {
    appendDirectiveText(value.as<VmTyped>(), out_.flush());
  } else {
    // A sequence element has no member name, so its tag is named after its class: an object of
    // class Dog becomes an element Dog.
    VmClass* c = VmUtils::getClass(value);
    writeElement(c ? c->getSimpleName() : std::u16string(u"Value"), nullptr, value, true, true);
  }
}

// XML documents hold no C0 control but tab, line feed and carriage return, no U+FFFE, no
// U+FFFF and no surrogate without its pair; XML 1.1 holds the other controls only as
// references, which comments and CDATA sections cannot use.
void Renderer::checkCharacters(std::u16string_view text, const Value& owner) {
  // Any version other than 1.1 is checked by the rules of 1.0.
  bool v11 = xmlVersion_ == "1.1";
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A complete surrogate pair is stepped over as one character, so a surrogate that reaches the
    // test below has lost its other half: D83D DE00 passes, D83D alone is refused.
    if (util::isHighSurrogate(c) && i + 1 < text.size() && util::isLowSurrogate(text[i + 1])) {
      ++i;
      continue;
    }
    // U+0080 passes in XML 1.0 but not in 1.1, while U+0085 passes in both.
    bool bad = (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF ||
               (v11 && c >= 0x7F && c <= 0x9F && c != 0x85) || util::isSurrogate(c);
    if (!bad) continue;
    throw VmExceptionBuilder()
        .adhocEvalError("Cannot render character `" + util::codeUnitName(c) + "` as XML " + xmlVersion_ +
                        ": XML documents cannot hold it.")
        .withProgramValue("Value", owner)
        .build();
  }
}

void Renderer::writeComment(VmTyped* comment) {
  // This break also raises the line count, so a block comment moves the closing tag of the element
  // around it onto its own line.
  if (RendererNodes::isBlockFormat(comment)) startNewLine();
  VmString* text = expectString(readSetting(comment, "text"));
  checkCharacters(text->view(), comment->self());
  out_.append("<!--");
  // The text is not escaped, because references are not expanded inside a comment; checkCharacters
  // above does the refusing that the escaper does for other text.
  util::appendUtf8(out_, text->view());
  // A comment may not end in "-" (that would close it with "--->"): a space keeps it well formed.
  if (!text->isEmpty() && text->view().back() == u'-') out_.put(' ');
  out_.append("-->");
}

void Renderer::writeCData(VmTyped* cdata) {
  VmString* text = expectString(readSetting(cdata, "text"));
  std::u16string_view units = text->view();
  checkCharacters(units, cdata->self());
  // A reader turns each line end of a section into a line feed: a carriage return (and in XML
  // 1.1 also U+0085 and U+2028) stands between two sections as a character reference instead,
  // so the text reads back as it was.
  bool v11 = xmlVersion_ == "1.1";
  // For example, a, carriage return, b gives a section with a, the reference for 13, and a section
  // with b.
  auto isLineEnd = [v11](char16_t c) { return c == u'\r' || (v11 && (c == 0x85 || c == 0x2028)); };
  auto writeSection = [this](std::u16string_view part) {
    std::string utf8 = util::toUtf8(part);
    out_.append("<![CDATA[");
    size_t start = 0;
    // The end marker cannot occur inside a section, so it is split over two: for x]]>y the first
    // section holds x]] and the second >y. Searching the UTF-8 bytes is exact, as ASCII bytes
    // never occur inside a multi-byte sequence.
    for (size_t end; (end = utf8.find("]]>", start)) != std::string::npos; start = end + 3) {
      out_.append(std::string_view(utf8).substr(start, end - start));
      out_.append("]]]]><![CDATA[>");
    }
    out_.append(std::string_view(utf8).substr(start));
    out_.append("]]>");
  };
  size_t start = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!isLineEnd(units[i])) continue;
    // Adjacent line ends, or one at the start, produce no empty section between them.
    if (i > start) writeSection(units.substr(start, i - start));
    out_.append(units[i] == u'\r' ? "&#13;" : units[i] == 0x85 ? "&#x85;" : "&#x2028;");
    start = i + 1;
  }
  // Text that ends in a line end needs no further section, but empty text still gets one empty
  // section.
  if (start < units.size() || units.empty()) writeSection(units.substr(start));
}

// --- members ---

void Renderer::visitProperty(const Identifier* name, const Value& value, bool) {
  // An explicit element brings its own name and an Inline has none, so in both cases the
  // property's name is dropped.
  if (VmDynamic* element = asExplicitElement(value)) {
    writeExplicitElement(element);
  } else if (VmTyped* inlineValue = asXmlTyped(value, "Inline")) {
    writeInline(inlineValue);
  } else {
    writeElement(name->name(), nullptr, value, true, true, name);
  }
}

// The key was stored by visitEntryKey. It is tested only after the two special kinds of value, so
// an explicit element or an Inline may stand under a key that is not a String. A map nested in the
// value overwrites the stored key, so it must be read before the content is visited.
void Renderer::visitEntryValue(const Value& value) {
  if (VmDynamic* element = asExplicitElement(value)) {
    writeExplicitElement(element);
  } else if (VmTyped* inlineValue = asXmlTyped(value, "Inline")) {
    writeInline(inlineValue);
  } else if (isRenderDirective(currentEntryKey_)) {
    // The element name is a view into this string, so the local has to live until writeElement has
    // written the closing tag.
    Value text = VmUtils::readTextProperty(currentEntryKey_.as<VmTyped>());
    writeElement(expectString(text)->view(), nullptr, value, true, false);
  } else if (currentEntryKey_.isString()) {
    writeElement(currentEntryKey_.asString()->view(), nullptr, value, true, true);
  } else {
    cannotRenderNonStringKey(currentEntryKey_);
  }
}

void Renderer::visitElement(int64_t, const Value& value, bool) { writeContent(value); }

// --- documents ---

void Renderer::visitDocument(const Value& value) {
  // The declaration makes the output non-empty, so a root in block format starts on the next line.
  // An explicit element as root replaces the configured root name and attributes entirely.
  out_.append("<?xml version=\"");
  appendXmlText(escaper_, util::fromUtf8(xmlVersion_), out_, Value());
  out_.append("\" encoding=\"UTF-8\"?>");
  if (VmDynamic* element = asExplicitElement(value)) {
    writeExplicitElement(element);
  } else {
    writeElement(rootElementName_, rootElementAttributes_.get(), value, true, true);
  }
  // Written directly and not by startNewLine, which would add the indent and count a line.
  out_.put('\n');
}

// No root element is added here: an object's members stand side by side and a scalar is bare text.
void Renderer::visitTopLevelValue(const Value& value) {
  if (VmDynamic* element = asExplicitElement(value)) {
    writeExplicitElement(element);
  } else {
    visit(value);
  }
}

// --- entry points ---

bool RendererNodes::isBlockFormat(VmObjectLike* object) { return expectBoolean(readSetting(object, "isBlockFormat")); }

// The renderer writes into builder by reference, so the string must outlive it.
std::unique_ptr<Renderer> RendererNodes::createRenderer(VmTyped* renderer, std::string& builder) {
  std::string indent = readStringSetting(renderer, "indent");
  std::string xmlVersion = readStringSetting(renderer, "xmlVersion");
  // The name is copied out of the VM string, as the renderer keeps no reference to that string;
  // the attributes mapping is held by a Ref instead.
  std::u16string rootElementName(expectString(readSetting(renderer, "rootElementName"))->view());
  VmMapping* attributes = expectMapping(readSetting(renderer, "rootElementAttributes"));
  return std::make_unique<Renderer>(builder, std::move(indent), std::move(xmlVersion), std::move(rootElementName),
                                    attributes, VylConverter::fromRenderer(renderer));
}

// The two entry points differ only in the last argument, which is true for a whole document and
// false for a bare value.
std::string RendererNodes::renderDocument(VmTyped* renderer, const Value& value) {
  return renderToText<RendererNodes>(renderer, value, true);
}

std::string RendererNodes::renderValue(VmTyped* renderer, const Value& value) {
  return renderToText<RendererNodes>(renderer, value, false);
}

}  // namespace vyl::core::stdlib::xml
