// `ExternalMemberRegistry`: the binding of a standard module's `external` members, by qualified
// name, to the factories of their nodes; the declarative rows that fill it; and
// `MemberRegistryFactory`, which picks a module's registry.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/ast/node_arena.h"
#include "core/runtime/source.h"
#include "core/runtime/vm_exception.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::module {
class ModuleKey;
}

namespace vyl::core::stdlib::registry {

using runtime::SourceSection;

// A member's kind: a property, or a method with 0 to 5 parameters.
enum MemberKind : int8_t { kProperty = -1, kMethod0, kMethod1, kMethod2, kMethod3, kMethod4, kMethod5 };

using FactoryRef = std::variant<const ExternalPropertyNode::Factory*, const ExternalMethod0Node::Factory*,
                                const ExternalMethod1Node::Factory*, const ExternalMethod2Node::Factory*,
                                const ExternalMethod3Node::Factory*, const ExternalMethod4Node::Factory*,
                                const ExternalMethod5Node::Factory*>;

// One row of a module's table: the member's name after "<module>#" and its factory.
struct MemberBinding {
  std::string_view name;
  FactoryRef factory;
  bool isImplemented;
};

// The stateless factory of one node class; one shared object per class for the process.
template <class Node>
struct NodeFactory;

template <class Node>
  requires std::is_base_of_v<ExternalPropertyNode, Node>
struct NodeFactory<Node> final : ExternalPropertyNode::Factory {
  ExternalPropertyNode* create(ExpressionNode* r) const override { return ast::makeNode<Node>(r); }
};
template <class Node>
  requires std::is_base_of_v<ExternalMethod0Node, Node>
struct NodeFactory<Node> final : ExternalMethod0Node::Factory {
  ExternalMethod0Node* create(ExpressionNode* r) const override { return ast::makeNode<Node>(r); }
};
template <class Node>
  requires std::is_base_of_v<ExternalMethod1Node, Node>
struct NodeFactory<Node> final : ExternalMethod1Node::Factory {
  ExternalMethod1Node* create(ExpressionNode* r, ExpressionNode* a1) const override {
    return ast::makeNode<Node>(r, a1);
  }
};
template <class Node>
  requires std::is_base_of_v<ExternalMethod2Node, Node>
struct NodeFactory<Node> final : ExternalMethod2Node::Factory {
  ExternalMethod2Node* create(ExpressionNode* r, ExpressionNode* a1, ExpressionNode* a2) const override {
    return ast::makeNode<Node>(r, a1, a2);
  }
};
template <class Node>
  requires std::is_base_of_v<ExternalMethod3Node, Node>
struct NodeFactory<Node> final : ExternalMethod3Node::Factory {
  ExternalMethod3Node* create(ExpressionNode* r, ExpressionNode* a1, ExpressionNode* a2,
                              ExpressionNode* a3) const override {
    return ast::makeNode<Node>(r, a1, a2, a3);
  }
};
template <class Node>
  requires std::is_base_of_v<ExternalMethod4Node, Node>
struct NodeFactory<Node> final : ExternalMethod4Node::Factory {
  ExternalMethod4Node* create(ExpressionNode* r, ExpressionNode* a1, ExpressionNode* a2, ExpressionNode* a3,
                              ExpressionNode* a4) const override {
    return ast::makeNode<Node>(r, a1, a2, a3, a4);
  }
};
template <class Node>
  requires std::is_base_of_v<ExternalMethod5Node, Node>
struct NodeFactory<Node> final : ExternalMethod5Node::Factory {
  ExternalMethod5Node* create(ExpressionNode* r, ExpressionNode* a1, ExpressionNode* a2, ExpressionNode* a3,
                              ExpressionNode* a4, ExpressionNode* a5) const override {
    return ast::makeNode<Node>(r, a1, a2, a3, a4, a5);
  }
};

template <class Node>
inline const NodeFactory<Node> kNodeFactory{};

// A row binding `name` to the node class `Node` (its base gives the kind).
template <class Node>
MemberBinding bind(std::string_view name) {
  return MemberBinding{name, FactoryRef(&kNodeFactory<Node>), true};
}
// A row for a member whose node family is not built yet: its node raises an internal error
// naming the member when it runs.
MemberBinding pending(MemberKind kind, std::string_view name);

class ExternalMemberRegistry {
 public:
  // Registers every row under "<moduleName>#<row name>".
  ExternalMemberRegistry(std::string_view moduleName, std::span<const MemberBinding> bindings);
  virtual ~ExternalMemberRegistry() = default;
  ExternalMemberRegistry(const ExternalMemberRegistry&) = delete;
  ExternalMemberRegistry& operator=(const ExternalMemberRegistry&) = delete;

  // Stores the factory in the map of its kind; a key already in that map is the bug error
  // "Duplicate registration of external member `<key>`.".
  void add(std::string key, FactoryRef factory);

  // The body of an external property: its node over a receiver node (argument 0 of the frame).
  ExpressionNode* getPropertyBody(const std::string& qualifiedName, const SourceSection& headerSection) const;
  // The body of an external method of `parameterCount` parameters: its node over the receiver
  // node and one frame-slot read per parameter (argument i is in slot i - 1).
  ExpressionNode* getFunctionBody(const std::string& qualifiedName, const SourceSection& headerSection,
                                  int32_t parameterCount) const;

  static runtime::VmException cannotFindMemberImpl(const std::string& qualifiedName, const SourceSection& section);
  static runtime::VmException duplicateRegistration(const std::string& qualifiedName);

  // What is registered: the keys of one kind, and whether a key of that kind has a node (not a
  // pending row). For tests and the list of members still to build.
  std::vector<std::string> keys(MemberKind kind) const;
  bool contains(MemberKind kind, const std::string& key) const;
  const std::vector<std::string>& pendingKeys() const { return pending_; }

 private:
  void put(std::string_view key, FactoryRef factory);

  // The maps hold views of keys that the registry owns: those of its rows in one block written
  // when it is made, those added later one string each (a deque never moves its elements).
  template <class F>
  using Map = std::unordered_map<std::string_view, const F*>;
  std::unique_ptr<char[]> rowKeys_;
  std::deque<std::string> addedKeys_;
  Map<ExternalPropertyNode::Factory> properties_;
  Map<ExternalMethod0Node::Factory> functions0_;
  Map<ExternalMethod1Node::Factory> functions1_;
  Map<ExternalMethod2Node::Factory> functions2_;
  Map<ExternalMethod3Node::Factory> functions3_;
  Map<ExternalMethod4Node::Factory> functions4_;
  Map<ExternalMethod5Node::Factory> functions5_;
  std::vector<std::string> pending_;
};

// The registry that no lookup finds anything in, for every module that has no external members.
class EmptyMemberRegistry final : public ExternalMemberRegistry {
 public:
  EmptyMemberRegistry() : ExternalMemberRegistry("", {}) {}
  static const EmptyMemberRegistry& instance();
};

class MemberRegistryFactory {
 public:
  // A new registry for the standard-library module of `key`, chosen by the exact (case-
  // sensitive) name after "vyl:"; the shared empty registry for any other key.
  static std::shared_ptr<const ExternalMemberRegistry> get(const module::ModuleKey& key);
  // The same choice by the module's name ("base", "math", ..."Benchmark").
  static std::shared_ptr<const ExternalMemberRegistry> getByName(std::string_view name);
  // The one registry of each module that the AST builder reads while it builds standard
  // modules: registries never change once made, so one per process serves every build.
  static const ExternalMemberRegistry& sharedByName(std::string_view name);
  // The names of the sixteen modules that have external members.
  static const std::vector<std::string_view>& moduleNames();
};

}  // namespace vyl::core::stdlib::registry
