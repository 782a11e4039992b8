// `jsonnet::RendererNodes`: the Jsonnet renderer of `vyl:jsonnet` and its entry points.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/stdlib/abstract_renderer.h"
#include "core/stdlib/name_cache.h"

namespace vyl::core::stdlib::jsonnet {

struct RendererNodes {
  // Writes a Jsonnet expression that evaluates to the value: arrays and objects, one line when
  // `indent` is empty, else one member per line with trailing commas; strings in single quotes
  // (double quotes when that saves escapes), or as text blocks when that keeps them exactly;
  // `ImportStr` and `ExtVar` objects as `importstr` and `std.extVar()`.
  class Renderer final : public AbstractStringRenderer {
   public:
    Renderer(std::string& builder, std::string indent, bool omitNullProperties, VylConverter converter);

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
    void startList(runtime::VmList*) override { startContainer('['); }
    void startListing(runtime::VmListing*) override { startContainer('['); }
    void startMap(runtime::VmMap*) override { startContainer('{'); }
    void startMapping(runtime::VmMapping*) override { startContainer('{'); }
    void startSet(runtime::VmSet*) override { startContainer('['); }
    void startTyped(runtime::VmTyped*) override { startContainer('{'); }
    void endDynamic(runtime::VmDynamic* value, bool isEmpty) override;
    void endList(runtime::VmList* value) override;
    void endListing(runtime::VmListing*, bool isEmpty) override { endArray(isEmpty); }
    void endMap(runtime::VmMap* value) override;
    void endMapping(runtime::VmMapping*, bool isEmpty) override { endObject(isEmpty); }
    void endSet(runtime::VmSet* value) override;
    void endTyped(runtime::VmTyped*, bool isEmpty) override { endObject(isEmpty); }
    void visitDocument(const Value& value) override;
    void visitTopLevelValue(const Value& value) override { visit(value); }
    void visitElement(int64_t index, const Value& value, bool isFirst) override;
    void visitEntryKey(const Value& key, bool isFirst) override;
    void visitEntryValue(const Value& value) override { visit(value); }
    void visitProperty(const runtime::Identifier* name, const Value& value, bool isFirst) override;
    void visitRenderDirective(runtime::VmTyped* directive) override;

   private:
    void startContainer(char bracket) {
      out_.put(bracket);
      increaseIndent();
    }
    void endValue(bool isEmpty);
    void endArray(bool isEmpty) {
      endValue(isEmpty);
      out_.put(']');
    }
    void endObject(bool isEmpty) {
      endValue(isEmpty);
      out_.append(!isEmpty && singleLine_ ? std::string_view(" }") : std::string_view("}"));
    }
    void startMember(bool isFirst) {
      if (!isFirst) out_.put(',');
      out_.put(memberSeparator_);
      out_.append(currIndent_);
    }
    // The writers of names and strings write into the sink, or into a string for the text of a
    // cached name (`Out` is `util::TextSink` or `std::string`).
    template <class Out>
    void renderAsFieldName(std::u16string_view name, Out& out);
    template <class Out>
    void renderAsString(std::u16string_view text, Out& out);
    // Writes the text as a text block, or nothing and false when it holds a carriage return or
    // U+0000 (`suitsTextBlock`); the caller has checked its ends (`hasTextBlockEnds`).
    template <class Out>
    bool renderAsTextBlock(std::u16string_view text, Out& out);
    // Whether a field name is written as a text block (a quoted name that suits one).
    bool isTextBlockName(std::u16string_view name) const { return !singleLine_ && RendererNodes::suitsTextBlock(name); }

    bool singleLine_;
    char memberSeparator_;
    NameCache names_;
    // The indentation of the lines of a text block.
    std::string lineStart_;
  };

  static std::unique_ptr<Renderer> createRenderer(runtime::VmTyped* renderer, std::string& builder);
  // `Renderer.renderDocument` and `renderValue`: the value as UTF-8 Jsonnet text.
  static std::string renderDocument(runtime::VmTyped* renderer, const Value& value);
  static std::string renderValue(runtime::VmTyped* renderer, const Value& value);

  // A string between single quotes, or between double quotes when it holds a single quote and
  // no double quote, escaped for the quote chosen.
  template <class Out>
  static void appendQuotedString(std::u16string_view text, Out& out);
  // True when a text block reads back as exactly this string: it has a line feed, ends with
  // one (a block always does), holds no carriage return (a block reads every line end as a
  // line feed), holds no U+0000 (Jsonnet readers take it for the end of the source, where a
  // quoted string writes it as an escape), and its first line after any empty ones starts
  // with no white space.
  static bool suitsTextBlock(std::u16string_view text);
  // The checks of `suitsTextBlock` that look at the ends of the text only: the final line feed
  // and the start of the first line that is not empty.
  static bool hasTextBlockEnds(std::u16string_view text);
};

}  // namespace vyl::core::stdlib::jsonnet
