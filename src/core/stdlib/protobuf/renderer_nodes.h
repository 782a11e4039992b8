// `protobuf::RendererNodes`: the Protocol Buffers text renderer of `vyl:protobuf`, its entry
// points and `renderType`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/stdlib/abstract_renderer.h"
#include "core/stdlib/name_cache.h"
#include "core/stdlib/protobuf/declared_types.h"

namespace vyl::core::ast::type {
class TypeNode;
}

namespace vyl::core::stdlib::protobuf {

struct RendererNodes {
  // Writes typed objects as messages and their properties as fields: collections as repeated
  // fields, maps as repeated key/value messages, durations as seconds and nanos. A collection
  // directly inside another one is wrapped in a message with one field `it`; a value of a
  // union-typed property is wrapped in a message with one field named after the alternative
  // it matched.
  class ProtobufRenderer final : public AbstractStringRenderer {
   public:
    ProtobufRenderer(std::string& builder, std::string indent, VylConverter converter);

    void visitBoolean(bool value) override;
    void visitBytes(runtime::VmBytes* value) override;
    void visitDataSize(runtime::VmDataSize* value) override;
    void visitDuration(runtime::VmDuration* value) override;
    void visitFloat(double value) override;
    void visitInt(int64_t value) override;
    void visitIntSeq(runtime::VmIntSeq* value) override;
    void visitNull(const Value& value) override;
    void visitPair(runtime::VmPair* value) override;
    void visitReference(runtime::VmReference* value) override;
    void visitRegex(runtime::VmRegex* value) override;
    void visitString(runtime::VmString* value) override;

   protected:
    void startDynamic(runtime::VmDynamic* value) override;
    void startList(runtime::VmList*) override { startWrapper(); }
    void startListing(runtime::VmListing*) override { startWrapper(); }
    void startMap(runtime::VmMap*) override { startMaplike(); }
    void startMapping(runtime::VmMapping*) override { startMaplike(); }
    void startSet(runtime::VmSet*) override { startWrapper(); }
    void startTyped(runtime::VmTyped* value) override;
    void endDynamic(runtime::VmDynamic*, bool) override {}
    void endList(runtime::VmList*) override { endWrapper(); }
    void endListing(runtime::VmListing*, bool) override { endWrapper(); }
    void endMap(runtime::VmMap*) override { endMaplike(); }
    void endMapping(runtime::VmMapping*, bool) override { endMaplike(); }
    void endSet(runtime::VmSet*) override { endWrapper(); }
    void endTyped(runtime::VmTyped* value, bool isEmpty) override;
    void visitDocument(const Value& value) override;
    void visitTopLevelValue(const Value& value) override;
    void visitElement(int64_t index, const Value& value, bool isFirst) override;
    void visitEntryKey(const Value& key, bool isFirst) override;
    void visitEntryValue(const Value& value) override;
    void visitProperty(const runtime::Identifier* name, const Value& value, bool isFirst) override;
    void visitRenderDirective(runtime::VmTyped* directive) override;

   private:
    void writePropertyName();
    void startNewLine();
    void startMessage();
    void endMessage();
    bool requiresWrapper() const { return wrapping_.back(); }
    void startWrapper();
    void endWrapper();
    void startMaplike();
    void endMaplike();
    void writeTextForm(runtime::VmValue* value);
    void checkTopLevelValue(const Value& value);
    // The field of the union alternative of `type` that the value matches, or null.
    const runtime::Identifier* computeName(const ProtobufType* type, const Value& value);
    [[noreturn]] void cannotRender(const Value& value);

    // The field names under which values are written, innermost last.
    std::vector<const runtime::Identifier*> fieldNames_;
    // Each field name in UTF-8 with its ": ", written for every field of every message.
    NameCache names_;
    // Per level: whether a collection met here sits directly in another collection.
    std::vector<bool> wrapping_;
    // The declared element or value type of the innermost collection-typed property, or null.
    const ProtobufType* elementType_ = nullptr;
    DeclaredTypes declaredTypes_;
  };

  static std::unique_ptr<ProtobufRenderer> createRenderer(runtime::VmTyped* renderer, std::string& builder);
  // `Renderer.renderDocument` and `renderValue`: the value as UTF-8 text.
  static std::string renderDocument(runtime::VmTyped* renderer, const Value& value);
  static std::string renderValue(runtime::VmTyped* renderer, const Value& value);
  // `Renderer.renderType`: the simple name of the class that `type` stands for, "#" and "."
  // replaced by "_"; the receiver is not used.
  static std::string renderTypeMember(runtime::VmTyped* renderer, const Value& type);
  // The same for a value (its class) or, with `node` set, a type node (the class it checks).
  static std::string renderType(const Value& value, ast::type::TypeNode* node = nullptr);
};

}  // namespace vyl::core::stdlib::protobuf
