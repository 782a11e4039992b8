// `PListRendererNodes`: the XML property-list renderer and its entry points.
#pragma once

#include <memory>
#include <string>

#include "core/stdlib/abstract_renderer.h"
#include "core/stdlib/name_cache.h"
#include "core/util/text_sink.h"

namespace vyl::core::stdlib::base {

struct PListRendererNodes {
  // Writes an XML property list: objects and maps as `dict`, sequences as `array`, scalars as
  // `string`, `integer`, `real`, `true`/`false` and `data`. A container's opening tag is written
  // by its first member, so one whose members are all null is empty.
  class PListRenderer final : public AbstractStringRenderer {
   public:
    PListRenderer(std::string& builder, std::string indent, VylConverter converter);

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
    void startDynamic(runtime::VmDynamic*) override { increaseIndent(); }
    void startList(runtime::VmList*) override { increaseIndent(); }
    void startListing(runtime::VmListing*) override { increaseIndent(); }
    void startMap(runtime::VmMap*) override { increaseIndent(); }
    void startMapping(runtime::VmMapping*) override { increaseIndent(); }
    void startSet(runtime::VmSet*) override { increaseIndent(); }
    void startTyped(runtime::VmTyped*) override { increaseIndent(); }
    void endDynamic(runtime::VmDynamic* value, bool isEmpty) override;
    void endList(runtime::VmList* value) override;
    void endListing(runtime::VmListing*, bool isEmpty) override { close("array", isEmpty); }
    void endMap(runtime::VmMap*) override { close("dict", mapIsEmpty_); }
    void endMapping(runtime::VmMapping*, bool isEmpty) override { close("dict", isEmpty); }
    void endSet(runtime::VmSet* value) override;
    void endTyped(runtime::VmTyped*, bool isEmpty) override { close("dict", isEmpty); }
    void visitDocument(const Value& value) override;
    void visitTopLevelValue(const Value& value) override { visit(value); }
    void visitElement(int64_t index, const Value& value, bool isFirst) override;
    void visitEntryKey(const Value& key, bool isFirst) override;
    void visitEntryValue(const Value& value) override;
    void visitProperty(const runtime::Identifier* name, const Value& value, bool isFirst) override;
    void visitRenderDirective(runtime::VmTyped* directive) override;

   private:
    void close(std::string_view tag, bool isEmpty);
    void writeKey(std::u16string_view key);
    // Each property name as its escaped key element, with the line break after it.
    NameCache keys_;
    [[noreturn]] void cannotRenderType(const char* typeName, const Value& value);
  };

  static std::unique_ptr<PListRenderer> createRenderer(runtime::VmTyped* renderer, std::string& builder);
  // `PListRenderer.renderDocument` and `renderValue`: the value as UTF-8 XML property-list text.
  static std::string renderDocument(runtime::VmTyped* renderer, const Value& value);
  static std::string renderValue(runtime::VmTyped* renderer, const Value& value);
};

}  // namespace vyl::core::stdlib::base
