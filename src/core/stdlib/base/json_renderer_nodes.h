// `JsonRendererNodes`: the JSON renderer and its entry points.
#pragma once

#include <memory>
#include <string>

#include "core/stdlib/abstract_renderer.h"
#include "core/stdlib/name_cache.h"
#include "core/util/char_escaper.h"
#include "core/util/text_sink.h"

namespace vyl::core::stdlib::base {

// Ties the renderer class to the static functions that create and run it. `renderToText` takes
// this struct as its template argument, so `createRenderer` should keep its name and signature.
struct JsonRendererNodes {
  // Writes JSON into a UTF-8 buffer: lists, sets, listings and Dynamics with elements as
  // arrays; maps, mappings, typed objects and other Dynamics as objects with String keys.
  class JsonRenderer final : public AbstractStringRenderer {
   public:
    JsonRenderer(std::string& builder, std::string indent, bool omitNullProperties, VylConverter converter);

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
    // Each start method writes an opening bracket and deepens the indentation; the matching end
    // method must undo both. A Dynamic is the one case where the bracket depends on the value.
    void startDynamic(runtime::VmDynamic* value) override;
    void startList(runtime::VmList*) override { doBeginArray(); }
    void startListing(runtime::VmListing*) override { doBeginArray(); }
    void startMap(runtime::VmMap*) override { doBeginObject(); }
    void startMapping(runtime::VmMapping*) override { doBeginObject(); }
    void startSet(runtime::VmSet*) override { doBeginArray(); }
    void startTyped(runtime::VmTyped*) override { doBeginObject(); }
    void endDynamic(runtime::VmDynamic* value, bool isEmpty) override;
    void endList(runtime::VmList* value) override;
    // A listing's emptiness is passed in by the caller, whereas `endList` and `endSet` ask the
    // value.
    void endListing(runtime::VmListing*, bool isEmpty) override { end(isEmpty, ']'); }
    void endMap(runtime::VmMap* value) override;
    void endMapping(runtime::VmMapping*, bool isEmpty) override { end(isEmpty, '}'); }
    void endSet(runtime::VmSet* value) override;
    void endTyped(runtime::VmTyped*, bool isEmpty) override { end(isEmpty, '}'); }
    void visitDocument(const Value& value) override;
    void visitTopLevelValue(const Value& value) override { visit(value); }
    void visitElement(int64_t index, const Value& value, bool isFirst) override;
    void visitEntryKey(const Value& key, bool isFirst) override;
    // The key visitor has already written the separator, so the value follows directly.
    void visitEntryValue(const Value& value) override { visit(value); }
    void visitProperty(const runtime::Identifier* name, const Value& value, bool isFirst) override;
    void visitRenderDirective(runtime::VmTyped* directive) override;

   private:
    void doBeginArray() {
      out_.put('[');
      increaseIndent();
      // Keeps the break text in step with the depth, so a member needs one append. With a
      // two-space indent it is a comma and line feed at depth 0, with 2 spaces added at depth 1
      // and 4 at depth 2.
      memberBreak_.append(indent_);
    }
    void doBeginObject() {
      out_.put('{');
      increaseIndent();
      // The same bookkeeping as for arrays, which lets one `end` close both kinds.
      memberBreak_.append(indent_);
    }
    void end(bool isEmpty, char bracket) {
      decreaseIndent();
      // Takes off exactly the one unit that the matching begin added. This happens before the new
      // line is written, so the closing bracket lines up with the outer level.
      memberBreak_.resize(memberBreak_.size() - indent_.size());
      // An empty container gets no line break and comes out as `[]` or `{}`.
      if (!isEmpty) startNewLine();
      out_.put(bracket);
    }
    void startNewLine() {
      if (indent_.empty()) return;
      // Skips the comma at index 0 and writes the line feed and the indentation.
      out_.append(std::string_view(memberBreak_).substr(1));
    }
    // What stands before a member: the comma unless it is the first, then the new line.
    void startMember(bool isFirst) { out_.append(std::string_view(memberBreak_).substr(isFirst ? 1 : 0)); }
    // A reference to an escaper obtained from `CharEscapers`, not a copy, so that object has to
    // outlive the renderer.
    const util::JsonEscaper& escaper_;
    // Views a string literal, so it needs no storage of its own.
    std::string_view separator_;
    // "," then, when indenting, a line feed and the current indentation.
    std::string memberBreak_;
    // Belongs to one renderer, because the cached keys contain that renderer's separator.
    NameCache names_;
  };

  // The renderer writes into `builder`, which the caller owns and must keep alive while the
  // renderer is in use.
  static std::unique_ptr<JsonRenderer> createRenderer(runtime::VmTyped* renderer, std::string& builder);
  // `JsonRenderer.renderDocument` and `renderValue`: the value as UTF-8 JSON text.
  static std::string renderDocument(runtime::VmTyped* renderer, const Value& value);
  // Gives the text without the line feed that ends a document.
  static std::string renderValue(runtime::VmTyped* renderer, const Value& value);
};

}  // namespace vyl::core::stdlib::base
