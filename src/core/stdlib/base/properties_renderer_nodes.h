// `PropertiesRendererNodes`: the properties-file renderer (one `key = value` line per scalar leaf).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/stdlib/abstract_renderer.h"
#include "core/util/text_sink.h"

namespace vyl::core::stdlib::base {

struct PropertiesRendererNodes {
  // Writes each scalar leaf of a value as one line: the dotted path of property names and keys
  // from the top-level value, " = ", and the value, both escaped for properties readers.
  class PropertiesRenderer final : public AbstractStringRenderer {
   public:
    PropertiesRenderer(std::string& builder, bool omitNullProperties, bool restrictCharset, VylConverter converter);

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
    void startDynamic(runtime::VmDynamic*) override {}
    void startList(runtime::VmList* value) override;
    void startListing(runtime::VmListing* value) override;
    void startMap(runtime::VmMap*) override {}
    void startMapping(runtime::VmMapping*) override {}
    void startSet(runtime::VmSet* value) override;
    void startTyped(runtime::VmTyped*) override {}
    void endDynamic(runtime::VmDynamic*, bool) override {}
    void endList(runtime::VmList*) override {}
    void endListing(runtime::VmListing*, bool) override {}
    void endMap(runtime::VmMap*) override {}
    void endMapping(runtime::VmMapping*, bool) override {}
    void endSet(runtime::VmSet*) override {}
    void endTyped(runtime::VmTyped*, bool) override {}
    void visitDocument(const Value& value) override;
    void visitTopLevelValue(const Value& value) override;
    void visitElement(int64_t, const Value&, bool) override {}
    void visitEntryKey(const Value&, bool) override {}
    void visitEntryValue(const Value& value) override { visitKeyedValue(value); }
    void visitProperty(const runtime::Identifier*, const Value& value, bool) override { visitKeyedValue(value); }
    void visitRenderDirective(runtime::VmTyped* directive) override;

   private:
    void visitKeyedValue(const Value& value);
    void visitPropertyValue(std::u16string_view text);
    void writeKey();
    void startLine();
    void endLine();

    bool restrictCharset_;
    bool isDocument_ = false;
    // The key of the last line, step by step: the lines of one object share all steps of their
    // keys but the last, so only the steps after the first that differs are escaped again. A
    // step is known by its property name, Int key or String key text; any other key is escaped
    // on every line.
    struct KeyStep {
      enum class Kind : uint8_t { Property, IntKey, StringKey, Other };
      Kind kind = Kind::Other;
      const runtime::Identifier* property = nullptr;
      int64_t intKey = 0;
      std::u16string stringKey;
      size_t end = 0;  // where the step's text, its "." included, ends in `keyText_`
      bool matches(const runtime::PathElement& element) const;
    };
    std::vector<KeyStep> keySteps_;
    size_t keyStepCount_ = 0;
    std::string keyText_;
  };

  static std::unique_ptr<PropertiesRenderer> createRenderer(runtime::VmTyped* renderer, std::string& builder);
  // `PropertiesRenderer.renderDocument` and `renderValue`: the value as UTF-8 properties text.
  static std::string renderDocument(runtime::VmTyped* renderer, const Value& value);
  static std::string renderValue(runtime::VmTyped* renderer, const Value& value);
};

}  // namespace vyl::core::stdlib::base
