// `TcnRendererNodes`: the Tcn renderer (the language's static text form) and its entry points.
#pragma once

#include <memory>
#include <string>

#include "core/stdlib/abstract_renderer.h"
#include "core/stdlib/name_cache.h"
#include "core/util/text_sink.h"
#include "core/value_formatter.h"

namespace vyl::core::stdlib::base {

struct TcnRendererNodes {
  // Writes Tcn into a UTF-8 buffer: object bodies with property assignments and amend forms,
  // literals, and `List(...)`, `Set(...)`, `Map(...)`, `Pair(...)`.
  class TcnRenderer final : public AbstractStringRenderer {
   public:
    // The test runner's form: `indent` "  ", no null skipping, no custom delimiters and an
    // empty converter.
    TcnRenderer(std::string& builder, std::string indent, bool omitNullProperties, bool useCustomStringDelimiters,
                VylConverter converter);

    // For Tcn that is read back as source (the test runner's example files): an object in a place
    // where a `new` finds no parent of its own (an entry key, a member of a list, set or map, a
    // pair component) is written as `new Dynamic`, `new Listing` or `new Mapping`, so the text
    // loads; a typed object there becomes a `Dynamic` with the same body.
    void setNameParentsWhereNotInferred(bool value) { nameParentsWhereNotInferred_ = value; }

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
    bool canRenderPropertyOrEntryOf(runtime::VmDynamic*) override { return true; }
    void startDynamic(runtime::VmDynamic* value) override;
    void startList(runtime::VmList*) override { out_.append("List("); }
    void startListing(runtime::VmListing* value) override;
    void startMap(runtime::VmMap*) override { out_.append("Map("); }
    void startMapping(runtime::VmMapping* value) override;
    void startSet(runtime::VmSet*) override { out_.append("Set("); }
    void startTyped(runtime::VmTyped* value) override;
    void endDynamic(runtime::VmDynamic* value, bool isEmpty) override;
    void endList(runtime::VmList*) override { out_.put(')'); }
    void endListing(runtime::VmListing* value, bool isEmpty) override;
    void endMap(runtime::VmMap*) override { out_.put(')'); }
    void endMapping(runtime::VmMapping* value, bool isEmpty) override;
    void endSet(runtime::VmSet*) override { out_.put(')'); }
    void endTyped(runtime::VmTyped* value, bool isEmpty) override;
    void visitDocument(const Value& value) override;
    void visitTopLevelValue(const Value& value) override;
    void visitElement(int64_t index, const Value& value, bool isFirst) override;
    void visitEntryKey(const Value& key, bool isFirst) override;
    void visitEntryValue(const Value& value) override;
    void visitProperty(const runtime::Identifier* name, const Value& value, bool isFirst) override;
    void visitRenderDirective(runtime::VmTyped* directive) override;

   private:
    enum class Enclosing { Object, Collection, Map };
    Enclosing enclosingKind() const;
    void startObject(runtime::VmValue* value);
    void endObject(runtime::VmValue* value, bool isEmpty);
    // `parentInferred`: an element of an object body, where `new { ... }` amends the default element.
    void visitStandalone(const Value& value, bool parentInferred = false);
    // The name and what follows it: " = ", or a space before an object's body.
    void writePropertyName(const runtime::Identifier* name, bool isObject);
    void startNewLine() { out_.append(newline_); }

    ValueFormatter valueFormatter_;
    ValueFormatter regexFormatter_;
    bool isDocument_ = false;
    bool nameParentsWhereNotInferred_ = false;
    runtime::HeapObject* rootValue_ = nullptr;
    NameCache names_;  // the written form of property names
    std::string newline_ = "\n";  // a line feed and the current indentation
  };

  // A renderer over `builder` with the settings of the `TcnRenderer` object `renderer`.
  static std::unique_ptr<TcnRenderer> createRenderer(runtime::VmTyped* renderer, std::string& builder);
  // `TcnRenderer.renderDocument` and `renderValue`: the value as UTF-8 Tcn text.
  static std::string renderDocument(runtime::VmTyped* renderer, const Value& value);
  static std::string renderValue(runtime::VmTyped* renderer, const Value& value);
};

}  // namespace vyl::core::stdlib::base
