// `DeclaredTypes`: the declared property types that the Protocol Buffers renderer follows,
// normalised once per type and render call.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime/value.h"

namespace vyl::core::ast::type {
class TypeNode;
}
namespace vyl::core::ast::member {
class ClassProperty;
}  // namespace vyl::core::ast::member
namespace vyl::core::runtime {
class Identifier;
class VmClass;
class VmTyped;
}  // namespace vyl::core::runtime

namespace vyl::core::stdlib::protobuf {

// A declared type as the renderer sees it: integer aliases are `Int`, string literals and their
// unions `String`, nullables and type aliases their inner type; listings and mappings over
// normalised types; unions with their `String` alternatives merged and subclasses ahead of
// their superclasses. Other types stay as declared.
struct ProtobufType {
  enum class Kind : uint8_t { Int, String, Boolean, Listing, Mapping, List, Set, Map, Union, OpenClass, Other };
  Kind kind = Kind::Other;
  ast::type::TypeNode* node = nullptr;            // the declared node (null for a merged `String`)
  const ProtobufType* element = nullptr;          // element or value type of the collection kinds
  std::vector<const ProtobufType*> alternatives;  // of a union, in order
};

// The normalised types of one render call. A union alternative is matched by its class (an
// open class matching the value's class exactly) or else by running its type check.
class DeclaredTypes {
 public:
  // The declared type of the object's property `name`, or null when the object's class has no
  // such property or it has no type annotation. A mapping whose key type is no Int, String or
  // Boolean raises `cannotRenderProtobufMapKeyType` at the mapping type.
  const ProtobufType* ofProperty(runtime::VmTyped* object, const runtime::Identifier* name);

  static bool isCollection(const ProtobufType* type);
  // For a union: true, with `name` set to the name of the first alternative the value matches.
  static bool matchAlternative(const ProtobufType* type, const runtime::Value& value, std::string& name);

 private:
  const ProtobufType* resolve(ast::type::TypeNode* node);
  // The type as declared, without normalising (the element types of lists, sets and maps).
  const ProtobufType* asDeclared(ast::type::TypeNode* node);
  ProtobufType& make(ProtobufType::Kind kind, ast::type::TypeNode* node);

  std::deque<ProtobufType> types_;
  std::unordered_map<const ast::type::TypeNode*, const ProtobufType*> resolved_;
  std::unordered_map<const ast::type::TypeNode*, const ProtobufType*> declared_;
  const ProtobufType* string_ = nullptr;
  // The property whose declared type is being resolved: an error in that type is named after it.
  const ast::member::ClassProperty* property_ = nullptr;
};

}  // namespace vyl::core::stdlib::protobuf
