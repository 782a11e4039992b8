// The embedding interface's descriptions of the type nodes that are not a plain class use.
#include "core/runtime/vm_class.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/collection_type_nodes.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/ast/type/function_type_nodes.h"
#include "core/ast/type/listing_type_nodes.h"
#include "core/ast/type/reference_type_node.h"
#include "core/ast/type/trivial_type_nodes.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/ast/type/union_type_nodes.h"
#include "core/exported_declarations.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_type_alias.h"

namespace vyl::core::ast::type {

namespace {

// Copies the pointers, not the nodes: a vector of `TypeNode*` doesn't convert to a vector of
// `const TypeNode*`, so the result is built element by element and refers to the same nodes.
std::vector<const TypeNode*> constNodes(const std::vector<TypeNode*>& nodes) { return {nodes.begin(), nodes.end()}; }

}  // namespace

// The exported form drops whether the module is final: both module nodes give the same `MODULE`
// type.
VTypePtr FinalModuleTypeNode::exportAs(TypeLink) const { return VType::MODULE(); }
VTypePtr NonFinalModuleTypeNode::exportAs(TypeLink) const { return VType::MODULE(); }
VTypePtr NothingTypeNode::exportAs(TypeLink) const { return VType::NOTHING(); }

VTypePtr TypeVariableNode::exportAs(TypeLink link) const {
  // Inside an alias's constraints the variable stands for the running use's argument (the
  // referent type of a reference is tested in exported form).
  if (TypeNode* argument = boundArgument()) [[unlikely]] return argument->exportAs(link);
  // With no argument bound, the type parameter itself is exported, still under its own name.
  return std::make_shared<VType::TypeVariable>(typeParameter_, link);
}

VTypePtr NullableTypeNode::exportAs(TypeLink link) const {
  return std::make_shared<VType::Nullable>(elementTypeNode_->exportAs(link));
}

VTypePtr StringLiteralTypeNode::exportAs(TypeLink) const {
  return std::make_shared<VType::StringLiteral>(runtime::utf16ToUtf8(literal_));
}

// Exports in the same shape as a general union, one `StringLiteral` per literal in the order of
// `stringLiterals()`: `"a"|"b"` becomes a `Union` of two elements.
VTypePtr UnionOfStringLiteralsTypeNode::exportAs(TypeLink) const {
  std::vector<VTypePtr> elements;
  elements.reserve(stringLiterals().size());
  for (const std::u16string& literal : stringLiterals())
    elements.push_back(std::make_shared<VType::StringLiteral>(runtime::utf16ToUtf8(literal)));
  return std::make_shared<VType::Union>(std::move(elements));
}

VTypePtr UnionTypeNode::exportAs(TypeLink link) const {
  return std::make_shared<VType::Union>(exportTypes(constNodes(elementTypeNodes_), link));
}

// Constraints leave only as text beside the exported child type, so the exported form can show
// them but holds no nodes to run.
VTypePtr ConstrainedTypeNode::exportAs(TypeLink link) const {
  return std::make_shared<VType::Constrained>(childNode_->exportAs(link), constraintTexts());
}

VTypePtr FunctionTypeNode::exportAs(TypeLink link) const {
  return std::make_shared<VType::Function>(exportTypes(constNodes(parameterTypeNodes_), link),
                                           returnTypeNode_->exportAs(link));
}

// Exports both views of the use: the arguments written at it, and the alias body with those
// arguments already put in. `aliased()` makes that body first if this is a copy of a use that
// hasn't needed it yet, so an export can add to the tree.
VTypePtr TypeAliasTypeNode::exportAs(TypeLink link) const {
  const TypeAlias& alias = typeAlias_->exportTypeAlias();
  return std::make_shared<VType::Alias>(alias, exportTypes(useSiteTypeArguments(), link), aliased()->exportAs(link),
                                        link);
}

// The class comes straight from the base module's `VarArgs` handle, and the element type follows
// as its type argument.
VTypePtr VarArgsTypeNode::exportAs(TypeLink link) const {
  const VClass& varArgs = runtime::baseClass(runtime::BaseModule::ClassId::VarArgs)->exportClass();
  return std::make_shared<VType::Class>(varArgs, exportTypes(useSiteTypeArguments(), link), link);
}

// ---- type arguments of the parameterised class nodes ----

std::vector<const TypeNode*> ElementTypeArgumentNode::useSiteTypeArguments() const { return {elementTypeNode_}; }
// The order is part of the result: `exportTypes` keeps positions, so the key type must come before
// the value type to line up with the class's parameters.
std::vector<const TypeNode*> MapTypeNode::useSiteTypeArguments() const { return {keyTypeNode_, valueTypeNode_}; }
std::vector<const TypeNode*> PairTypeNode::useSiteTypeArguments() const { return {firstTypeNode_, secondTypeNode_}; }
std::vector<const TypeNode*> FunctionClassTypeNode::useSiteTypeArguments() const { return {typeArgumentNode_}; }
std::vector<const TypeNode*> FunctionNClassTypeNode::useSiteTypeArguments() const { return constNodes(typeArgumentNodes_); }
std::vector<const TypeNode*> ListingTypeNode::useSiteTypeArguments() const { return {valueTypeNode_}; }
std::vector<const TypeNode*> MappingTypeNode::useSiteTypeArguments() const { return {keyTypeNode_, valueTypeNode_}; }
// Domain first, then referent, as the exported arguments are matched by position.
std::vector<const TypeNode*> ReferenceTypeNode::useSiteTypeArguments() const { return {domainTypeNode_, referentTypeNode_}; }
// Only what the use wrote: the list is empty for a use without arguments, even when the alias has
// parameters and its body holds unknown types in their place.
std::vector<const TypeNode*> TypeAliasTypeNode::useSiteTypeArguments() const { return constNodes(typeArgumentNodes_); }

}  // namespace vyl::core::ast::type
