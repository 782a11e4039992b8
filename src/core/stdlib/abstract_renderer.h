// `AbstractRenderer`, the walk that every renderer shares (member order and skipping, converters,
// paths, the common errors), and `AbstractStringRenderer`, its base for textual formats.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>

#include "core/runtime/deep_path.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_value.h"
#include "core/stdlib/member_walk.h"
#include "core/stdlib/vyl_converter.h"
#include "core/util/text_sink.h"

namespace vyl::core::runtime {
class VmObject;
class VmTyped;
class VmException;
class SourceSection;
class MemberKey;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::member {
class ObjectMember;
}

namespace vyl::core::stdlib {

// Walks a value depth-first and calls the hooks of a concrete renderer. Each object is forced
// (shallowly) before its start hook, so an error in any member surfaces before the object's
// first output; members then come in member order (the parent chain root-most first, each key
// once at its first definition, local, hidden and external members and a module's classes and
// type aliases left out). Every property, element and entry value is converted with its path
// before its hook sees it; null properties and entries are dropped when the renderer asks.
// A renderer serves one call on the evaluating thread; after an error it is dropped.
class AbstractRenderer : public runtime::VmValueVisitor {
 public:
  ~AbstractRenderer() override;

  // Renders the value as a complete document: converts it at the top-level path, then
  // `visitDocument`. An error after a conversion that changed the value gets a hint naming
  // both values.
  void renderDocument(const Value& value);
  // Renders the value as a fragment: converts it, then `visitTopLevelValue`.
  void renderValue(const Value& value);

  // Visits one value of any kind (the hooks call it for nested values). Deep values end in the
  // stack-overflow error; an undefined member of the visited object gets the render path as hint.
  void visit(const Value& value);

  const std::string& name() const { return name_; }

  // The most a String holds in UTF-16 units, and a Bytes value in bytes.
  static constexpr size_t kMaxOutput = runtime::VmString::kMaxLength;
  // The most units (a text) or bytes the document may reach before the walk fails; a test
  // lowers it to reach it with a small value.
  void setOutputLimit(size_t limit) {
    outputLimit_ = limit;
    outputCheckAt_ = std::min(kOutputCheckStride, limit);
  }

  // The common errors; each raises and never returns.
  [[noreturn]] void cannotRenderTypeAddConverter(const Value& value);
  [[noreturn]] void cannotRenderNonStringKey(const Value& key);
  [[noreturn]] void cannotRenderNonScalarKey(const Value& key);
  [[noreturn]] void cannotRenderObjectWithElementsAndOtherMembers(runtime::VmDynamic* object);

  // The walk.
  void visitTyped(runtime::VmTyped* object) override;
  void visitDynamic(runtime::VmDynamic* object) override;
  void visitListing(runtime::VmListing* listing) override;
  void visitMapping(runtime::VmMapping* mapping) override;
  void visitList(runtime::VmList* list) override;
  void visitSet(runtime::VmSet* set) override;
  void visitMap(runtime::VmMap* map) override;
  void visitReference(runtime::VmReference* value) override;

 protected:
  AbstractRenderer(std::string name, VylConverter converter, bool omitNullProperties, bool omitNullEntries);

  // Hooks.
  virtual bool canRenderPropertyOrEntryOf(runtime::VmDynamic* object);
  virtual void startDynamic(runtime::VmDynamic* value) = 0;
  virtual void startList(runtime::VmList* value) = 0;
  virtual void startListing(runtime::VmListing* value) = 0;
  virtual void startMap(runtime::VmMap* value) = 0;
  virtual void startMapping(runtime::VmMapping* value) = 0;
  virtual void startSet(runtime::VmSet* value) = 0;
  virtual void startTyped(runtime::VmTyped* value) = 0;
  virtual void endDynamic(runtime::VmDynamic* value, bool isEmpty) = 0;
  virtual void endList(runtime::VmList* value) = 0;
  virtual void endListing(runtime::VmListing* value, bool isEmpty) = 0;
  virtual void endMap(runtime::VmMap* value) = 0;
  virtual void endMapping(runtime::VmMapping* value, bool isEmpty) = 0;
  virtual void endSet(runtime::VmSet* value) = 0;
  virtual void endTyped(runtime::VmTyped* value, bool isEmpty) = 0;
  virtual void visitDocument(const Value& value) = 0;
  virtual void visitTopLevelValue(const Value& value) = 0;
  // `value` is already converted; elements are never skipped.
  virtual void visitElement(int64_t index, const Value& value, bool isFirst) = 0;
  // `key` is already converted.
  virtual void visitEntryKey(const Value& key, bool isFirst) = 0;
  virtual void visitEntryValue(const Value& value) = 0;
  // The key with an empty path of its own (so a key's members are converted with paths that
  // start at the key), then the value with its path.
  virtual void visitEntryKeyValue(const Value& key, bool isFirst, const Value& value);
  // `name` is the name after property annotations; `value` is already converted.
  virtual void visitProperty(const runtime::Identifier* name, const Value& value, bool isFirst) = 0;
  virtual void visitRenderDirective(runtime::VmTyped* directive) = 0;

  // The number of members that the walk visits of the object whose start hook runs (counted
  // from the members it has just collected).
  size_t visitedMemberCount(runtime::VmObject* object) const;

  // Has `visit` watch the size of `out`, the document being written: a String or Bytes holds at
  // most 2147483647 units or bytes, and a value shared many times over, or nested so deep that
  // its indentation alone is longer, would otherwise take all memory before the result is
  // refused. `isText`: the document becomes a String, whose limit counts UTF-16 units.
  void watchOutput(const std::string& out, bool isText) {
    output_ = &out;
    outputSink_ = nullptr;
    outputIsText_ = isText;
  }
  // The same for a document written through a sink: its pending bytes count too, and they reach
  // the sink's target when `renderDocument` or `renderValue` ends, also when it fails.
  void watchOutput(util::TextSink& sink, bool isText) {
    output_ = &sink.target();
    outputSink_ = &sink;
    outputIsText_ = isText;
  }

  // Converts a value at the current path; unchanged when there are no converters.
  Value convert(const Value& value) {
    return converter_.hasNoConverters() ? value : converter_.convert(value, currPath_);
  }

  std::string name_;
  VylConverter converter_;
  bool omitNullProperties_;
  bool omitNullEntries_;
  // The path of the value being visited, outermost first; the top-level marker at its start.
  ConverterPath currPath_;
  Value topLevelValue_;
  // The object, listing, mapping, collection or map whose members are being visited.
  runtime::VmValue* enclosingValue_ = nullptr;
  // The source section of the member being visited (null when none).
  // The member being visited, whose place and name an error reports (none outside members and
  // for the elements of lists, sets and maps, which report their enclosing member).
  const ast::member::ObjectMember* currMember_ = nullptr;
  // Whether the map that `endMap` closes had no entry rendered (all skipped as null, or none).
  bool mapIsEmpty_ = true;

 private:
  void visitPropertyMember(const runtime::Identifier* name, Value value, ast::member::ClassProperty* property,
                           const ast::member::ObjectMember* member, bool& isFirst);
  void visitEntryMember(Value key, Value value, const ast::member::ObjectMember* member, bool& isFirst);
  void visitElementMember(int64_t index, Value value, const ast::member::ObjectMember* member, bool& isFirst);

  // The members of the objects being visited, one list per nesting level, reused.
  class MemberList;
  std::deque<std::vector<MemberSlot>> memberLists_;
  size_t memberDepth_ = 0;
  // Empty paths for entry keys, one per nesting level of keys (stable while nested keys add more).
  std::deque<ConverterPath> keyPaths_;
  size_t keyDepth_ = 0;
  // The values being visited, for one that contains itself.
  runtime::DeepPath deepPath_;

  // One compare per value: the slow path runs once per stride of output, and there also checks
  // for a time-out or a closed evaluator, since writing calls no function that would.
  static constexpr size_t kOutputCheckStride = size_t(1) << 20;
  void checkOutputSize() {
    size_t size = outputSink_ ? outputSink_->size() : output_->size();
    if (size > outputCheckAt_) [[unlikely]] outputGrewLarge();
  }
  void outputGrewLarge();
  // Runs `write`, then moves what the watched sink gathered to its target, also when `write`
  // throws: what was written before an error stays visible there.
  template <class Write>
  void flushingOutput(Write&& write) {
    if (outputSink_) {
      outputSink_->flushAfter(write);
    } else {
      write();
    }
  }
  const std::string* output_;  // an empty text of no renderer's own until one is watched
  util::TextSink* outputSink_ = nullptr;  // the sink that `output_` is the target of, if any
  bool outputIsText_ = false;
  size_t outputLimit_ = kMaxOutput;
  size_t outputCheckAt_ = kOutputCheckStride;
  // How far a text's UTF-16 units have been counted, once it has grown past the byte bound.
  size_t outputBytesCounted_ = 0;
  size_t outputUnitsCounted_ = 0;
};

// A textual renderer: the output (UTF-8), one indentation level and the current indentation.
// Classes, type aliases and functions have no text form.
class AbstractStringRenderer : public AbstractRenderer {
 public:
  void visitClass(runtime::VmClass* value) override;
  void visitFunction(runtime::VmFunction* value) override;
  void visitTypeAlias(runtime::VmTypeAlias* value) override;

 protected:
  AbstractStringRenderer(std::string name, VylConverter converter, bool omitNullProperties, bool omitNullEntries,
                         std::string& builder, std::string indent)
      : AbstractRenderer(std::move(name), std::move(converter), omitNullProperties, omitNullEntries),
        out_(builder),
        indent_(std::move(indent)) {
    watchOutput(out_, true);
  }

  void increaseIndent() { currIndent_ += indent_; }
  void decreaseIndent() { currIndent_.resize(currIndent_.size() >= indent_.size() ? currIndent_.size() - indent_.size() : 0); }

  // Everything is written here and reaches the caller's string when a document or fragment ends
  // (`renderDocument`, `renderValue`); code that appends to that string itself flushes first.
  util::TextSink out_;
  std::string indent_;
  std::string currIndent_;
};

// Visits a String, Int, Float or Boolean through the renderer's own hook without the walk's
// dispatch: an already converted scalar has nothing for the walk to do, and such values are
// most of a document. `Renderer` is the final class, so the hook is a direct call. False for
// any other value.
template <class Renderer>
bool visitScalar(Renderer& renderer, const Value& value) {
  switch (value.tag()) {
    case runtime::ValueTag::String:
      renderer.visitString(value.asString());
      return true;
    case runtime::ValueTag::Int:
      renderer.visitInt(value.asInt());
      return true;
    case runtime::ValueTag::Boolean:
      renderer.visitBoolean(value.asBoolean());
      return true;
    case runtime::ValueTag::Float:
      renderer.visitFloat(value.asFloat());
      return true;
    default:
      return false;
  }
}

// What every renderer member answers: the text that a renderer made by
// `Nodes::createRenderer(object, out)` writes for the value, as a document or a fragment.
template <class Nodes>
std::string renderToText(runtime::VmTyped* object, const Value& value, bool document) {
  std::string out;
  auto renderer = Nodes::createRenderer(object, out);
  if (document) {
    renderer->renderDocument(value);
  } else {
    renderer->renderValue(value);
  }
  return out;
}

}  // namespace vyl::core::stdlib
