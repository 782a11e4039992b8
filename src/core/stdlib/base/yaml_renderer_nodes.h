// `YamlRendererNodes`: the YAML renderer (block style, documents and streams) and its entry points.
#pragma once

#include <memory>
#include <string>

#include "core/stdlib/abstract_renderer.h"
#include "core/stdlib/name_cache.h"
#include "core/util/text_sink.h"
#include "core/util/yaml/yaml_emitter.h"

namespace vyl::core::stdlib::base {

struct YamlRendererNodes {
  // Writes block-style YAML into a UTF-8 buffer; strings, floats and bytes go through the
  // scalar emitter of the mode, which quotes what a reader of that YAML version would misread.
  class YamlRenderer final : public AbstractStringRenderer {
   public:
    YamlRenderer(std::string& builder, std::string_view mode, int32_t indentWidth, bool omitNullProperties,
                 bool isStream, VylConverter converter);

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

   protected:
    void startDynamic(runtime::VmDynamic* value) override;
    void startList(runtime::VmList*) override { startYamlSequence(); }
    void startListing(runtime::VmListing*) override { startYamlSequence(); }
    void startMap(runtime::VmMap*) override { startYamlMapping(); }
    void startMapping(runtime::VmMapping*) override { startYamlMapping(); }
    void startSet(runtime::VmSet*) override { startYamlSequence(); }
    void startTyped(runtime::VmTyped*) override { startYamlMapping(); }
    void endDynamic(runtime::VmDynamic* value, bool isEmpty) override;
    void endList(runtime::VmList* value) override;
    void endListing(runtime::VmListing*, bool isEmpty) override { endYamlSequence(isEmpty); }
    void endMap(runtime::VmMap*) override { endYamlMapping(mapIsEmpty_); }
    void endMapping(runtime::VmMapping*, bool isEmpty) override { endYamlMapping(isEmpty); }
    void endSet(runtime::VmSet* value) override;
    void endTyped(runtime::VmTyped*, bool isEmpty) override { endYamlMapping(isEmpty); }
    void visitDocument(const Value& value) override;
    void visitTopLevelValue(const Value& value) override { visit(value); }
    void visitElement(int64_t index, const Value& value, bool isFirst) override;
    void visitEntryKey(const Value& key, bool isFirst) override;
    void visitEntryValue(const Value& value) override { visit(value); }
    void visitProperty(const runtime::Identifier* name, const Value& value, bool isFirst) override;
    void visitRenderDirective(runtime::VmTyped* directive) override;

   private:
    bool enclosedBySequence() const;
    void startNewLine();
    void undoStartNewLine();
    void startYamlMapping();
    void startYamlSequence();
    void endYamlMapping(bool isEmpty);
    void endYamlSequence(bool isEmpty);
    void startScalar() {
      if (!out_.empty()) out_.put(' ');
    }
    void renderStream(const Value& value);

    std::string elementIndent_;
    bool isStream_;
    std::unique_ptr<util::yaml::YamlEmitter> emitter_;
    // Each property name as its key is written, with the colon: the emitter's choice of style
    // for a name is the same on every object, unless the key would stand on lines of its own
    // or is a document marker at the start of a line. Those are left empty and emitted anew.
    NameCache keys_;
  };

  static std::unique_ptr<YamlRenderer> createRenderer(runtime::VmTyped* renderer, std::string& builder);
  // `YamlRenderer.renderDocument` and `renderValue`: the value as UTF-8 YAML text.
  static std::string renderDocument(runtime::VmTyped* renderer, const Value& value);
  static std::string renderValue(runtime::VmTyped* renderer, const Value& value);
};

}  // namespace vyl::core::stdlib::base
