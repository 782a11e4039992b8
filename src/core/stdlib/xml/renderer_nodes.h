// `xml.RendererNodes`: `vyl:xml`'s renderer (elements, Inline, Comment, CData) and its entry points.
#pragma once

#include <memory>
#include <string>

#include "core/stdlib/abstract_renderer.h"
#include "core/stdlib/name_cache.h"
#include "core/util/text_sink.h"

namespace vyl::core::runtime {
class VmObjectLike;
}
namespace vyl::core::util {
class XmlCharEscaper;
}
namespace vyl::core::util::xml {
class XmlValidator;
}

namespace vyl::core::stdlib::xml {

struct RendererNodes {
  // Writes XML: objects and maps as child elements named after their properties and keys,
  // sequences as children, scalars as text; explicit elements (`xml.Element`), `Inline`,
  // `Comment` and `CData` give finer control. A closing tag stands on its own line exactly when
  // a line break was written since its opening tag.
  class Renderer final : public AbstractStringRenderer {
   public:
    // `rootElementAttributes` may be null (no attributes). The JUnit reporter builds one with
    // indent "    ", version "1.0", an empty root name, no attributes and an empty converter.
    Renderer(std::string& builder, std::string indent, std::string xmlVersion, std::u16string rootElementName,
             runtime::VmMapping* rootElementAttributes, VylConverter converter);

    void visitBoolean(bool value) override;
    void visitBytes(runtime::VmBytes* value) override;
    void visitDataSize(runtime::VmDataSize* value) override;
    void visitDuration(runtime::VmDuration* value) override;
    void visitFloat(double value) override;
    void visitInt(int64_t value) override;
    void visitIntSeq(runtime::VmIntSeq* value) override;
    void visitNull(const Value& value) override;
    void visitPair(runtime::VmPair* value) override;
    void visitRegex(runtime::VmRegex* value) override;
    void visitString(runtime::VmString* value) override;
    void visitTyped(runtime::VmTyped* value) override;

   protected:
    void startDynamic(runtime::VmDynamic* value) override;
    void startList(runtime::VmList*) override {}
    void startListing(runtime::VmListing*) override {}
    void startMap(runtime::VmMap*) override {}
    void startMapping(runtime::VmMapping*) override {}
    void startSet(runtime::VmSet*) override {}
    void startTyped(runtime::VmTyped* value) override;
    void endDynamic(runtime::VmDynamic*, bool) override {}
    void endList(runtime::VmList*) override {}
    void endListing(runtime::VmListing*, bool) override {}
    void endMap(runtime::VmMap*) override {}
    void endMapping(runtime::VmMapping*, bool) override {}
    void endSet(runtime::VmSet*) override {}
    void endTyped(runtime::VmTyped*, bool) override {}
    void visitDocument(const Value& value) override;
    void visitTopLevelValue(const Value& value) override;
    void visitElement(int64_t index, const Value& value, bool isFirst) override;
    void visitEntryKey(const Value& key, bool) override { currentEntryKey_ = key; }
    void visitEntryValue(const Value& value) override;
    void visitProperty(const runtime::Identifier* name, const Value& value, bool isFirst) override;
    void visitRenderDirective(runtime::VmTyped* directive) override;

   private:
    void startNewLine();
    // `property`, when given, is the property whose name `name` is: its tags come from `names_`.
    void writeElement(std::u16string_view name, runtime::VmMapping* attributes, const Value& content, bool isBlock,
                      bool validate, const runtime::Identifier* property = nullptr);
    void appendName(std::u16string_view name, const runtime::Identifier* property);
    void writeExplicitElement(runtime::VmDynamic* element);
    void writeInline(runtime::VmTyped* inlineValue);
    void writeContent(const Value& value);
    void writeComment(runtime::VmTyped* comment);
    void writeCData(runtime::VmTyped* cdata);
    void validateName(std::u16string_view name, const char* kind);
    void checkCharacters(std::u16string_view text, const Value& owner);

    std::string xmlVersion_;
    std::u16string rootElementName_;
    runtime::Ref<runtime::VmMapping> rootElementAttributes_;
    const util::xml::XmlValidator& validator_;
    const util::XmlCharEscaper& escaper_;
    const util::XmlCharEscaper& attributeEscaper_;
    int32_t lineCount_ = 0;
    Value currentEntryKey_;
    // Property names, validated and in UTF-8: each is written twice per element, and the objects
    // of a listing share them.
    NameCache names_;
  };

  static std::unique_ptr<Renderer> createRenderer(runtime::VmTyped* renderer, std::string& builder);
  // `Renderer.renderDocument` and `renderValue`: the value as UTF-8 XML text.
  static std::string renderDocument(runtime::VmTyped* renderer, const Value& value);
  static std::string renderValue(runtime::VmTyped* renderer, const Value& value);
  // The `isBlockFormat` member of an element or comment.
  static bool isBlockFormat(runtime::VmObjectLike* object);
};

}  // namespace vyl::core::stdlib::xml
