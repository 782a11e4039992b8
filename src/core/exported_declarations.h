// Exported declarations: `Member` with its `SourceLocation` and `Modifier`s, `VClass` (with its `Property` and `Method`), `TypeAlias`, and the `DeclarationGraph` that owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/type_parameter.h"
#include "core/vclass_info.h"
#include "core/vtype.h"

namespace vyl::core {

class VObject;
class DeclarationGraph;

// In this order; the text form is the keyword.
enum class Modifier : uint8_t { ABSTRACT, OPEN, HIDDEN, EXTERNAL };
const char* toString(Modifier modifier);

// The first and last line (1-based) of a declaration.
struct SourceLocation {
  int32_t startLine = 0;
  int32_t endLine = 0;
  bool operator==(const SourceLocation&) const = default;
  int32_t hashCode() const { return hashCombine(startLine, endLine); }
  std::string toString() const;
};

// An insertion-ordered map from name to value; putting an existing name replaces its value in
// place.
template <class V>
class NamedMap {
 public:
  const std::vector<std::pair<std::string, V>>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const V* find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  void put(const std::string& name, V value) {
    auto [it, added] = index_.emplace(name, entries_.size());
    if (added) {
      entries_.emplace_back(name, std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }

 private:
  std::vector<std::pair<std::string, V>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

// A declaration as the embedding interface describes it. Declarations live in a
// `DeclarationGraph` (they refer to each other, cycles included); `shared` hands out a pointer
// that keeps the whole graph alive. Equality and hash are identity.
class Member {
 public:
  virtual ~Member();
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;

  const std::optional<std::string>& docComment() const { return docComment_; }
  const SourceLocation& sourceLocation() const { return sourceLocation_; }
  // In enumerator order; `EXTERNAL` only on classes and type aliases.
  const std::vector<Modifier>& modifiers() const { return modifiers_; }
  bool hasModifier(Modifier modifier) const;
  const std::vector<std::shared_ptr<const VObject>>& annotations() const { return annotations_; }
  const std::string& simpleName() const { return simpleName_; }

  DeclarationGraph& graph() const { return *graph_; }
  int32_t hashCode() const { return identityHash(this); }

  // Filled once by the exporter, right after the declaration is made.
  void addAnnotation(std::shared_ptr<const VObject> annotation) { annotations_.push_back(std::move(annotation)); }

 protected:
  // Throws std::invalid_argument("simpleName") for an empty name.
  Member(DeclarationGraph& graph, std::optional<std::string> docComment, SourceLocation sourceLocation,
         std::vector<Modifier> modifiers, std::string simpleName);

 private:
  DeclarationGraph* graph_;
  std::optional<std::string> docComment_;
  SourceLocation sourceLocation_;
  std::vector<Modifier> modifiers_;
  std::vector<std::shared_ptr<const VObject>> annotations_;
  std::string simpleName_;
};

class VClass final : public Member {
 public:
  // A member that a class declares.
  class ClassMember : public Member {
   public:
    const VClass& owner() const { return *owner_; }

   protected:
    ClassMember(const VClass& owner, std::optional<std::string> docComment, SourceLocation sourceLocation,
                std::vector<Modifier> modifiers, std::string simpleName);

   private:
    const VClass* owner_;
  };

  class Property final : public ClassMember {
   public:
    // `type` is the unknown type when the property declares none.
    Property(const VClass& owner, std::optional<std::string> docComment, SourceLocation sourceLocation,
             std::vector<Modifier> modifiers, std::string simpleName, VTypePtr type);
    const VType& type() const { return *type_; }
    const VTypePtr& typePtr() const { return type_; }

   private:
    VTypePtr type_;
  };

  class Method final : public ClassMember {
   public:
    using Parameters = std::vector<std::pair<std::string, VTypePtr>>;  // declaration order
    Method(const VClass& owner, std::optional<std::string> docComment, SourceLocation sourceLocation,
           std::vector<Modifier> modifiers, std::string simpleName,
           std::vector<std::shared_ptr<TypeParameter>> typeParameters, Parameters parameters, VTypePtr returnType);
    const std::vector<std::shared_ptr<TypeParameter>>& typeParameters() const { return typeParameters_; }
    const Parameters& parameters() const { return parameters_; }
    const VType& returnType() const { return *returnType_; }

   private:
    std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
    Parameters parameters_;
    VTypePtr returnType_;
  };

  using PropertyMap = NamedMap<const Property*>;
  using MethodMap = NamedMap<const Method*>;

  // `moduleClass` is null for a module's own class. Properties, methods, annotations, the
  // supertype and the superclass are added after construction.
  VClass(DeclarationGraph& graph, std::optional<std::string> docComment, SourceLocation sourceLocation,
         std::vector<Modifier> modifiers, std::shared_ptr<const VClassInfo> classInfo,
         std::vector<std::shared_ptr<TypeParameter>> typeParameters, const VClass* moduleClass);

  const VClassInfo& classInfo() const { return *classInfo_; }
  const std::shared_ptr<const VClassInfo>& classInfoPtr() const { return classInfo_; }
  const std::vector<std::shared_ptr<TypeParameter>>& typeParameters() const { return typeParameters_; }
  // Declared by this class itself.
  const PropertyMap& properties() const { return properties_; }
  const MethodMap& methods() const { return methods_; }
  const VClass* moduleClass() const { return moduleClass_; }
  const VType* supertype() const { return supertype_.get(); }
  const VClass* superclass() const { return superclass_; }

  // This class's properties and those of its superclasses: the topmost class's first; a
  // redeclared property keeps its first position and takes the subclass's definition. Kept.
  const PropertyMap& getAllProperties() const;
  // This very class, or a superclass of it (by identity).
  bool isSubclassOf(const VClass& other) const;
  std::string toString() const { return classInfo_->getDisplayName(); }
  // A pointer that keeps this class's graph alive.
  std::shared_ptr<const VClass> shared() const;

  // Set once by the exporter.
  void initSupertype(VTypePtr supertype, const VClass* superclass);
  // Adds a declared member; the member must belong to this class.
  void addProperty(std::unique_ptr<Property> property);
  void addMethod(std::unique_ptr<Method> method);

 private:
  std::shared_ptr<const VClassInfo> classInfo_;
  std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
  PropertyMap properties_;
  MethodMap methods_;
  std::vector<std::unique_ptr<Member>> ownedMembers_;
  const VClass* moduleClass_;
  VTypePtr supertype_;
  const VClass* superclass_ = nullptr;
  mutable std::once_flag allPropertiesOnce_;
  mutable std::unique_ptr<PropertyMap> allProperties_;
};

class TypeAlias final : public Member {
 public:
  TypeAlias(DeclarationGraph& graph, std::optional<std::string> docComment, SourceLocation sourceLocation,
            std::vector<Modifier> modifiers, std::string simpleName, std::string moduleName, std::string qualifiedName,
            std::vector<std::shared_ptr<TypeParameter>> typeParameters, const VClass* moduleClass);

  const std::string& moduleName() const { return moduleName_; }
  const std::string& qualifiedName() const { return qualifiedName_; }
  const std::vector<std::shared_ptr<TypeParameter>>& typeParameters() const { return typeParameters_; }
  const VClass* moduleClass() const { return moduleClass_; }
  // The unknown type until the exporter sets it, and when the alias has no type.
  const VType& aliasedType() const { return *aliasedType_; }
  const VTypePtr& aliasedTypePtr() const { return aliasedType_; }
  // The simple name for an alias of the base module, else the qualified name.
  std::string getDisplayName() const;
  std::string toString() const { return getDisplayName(); }
  std::shared_ptr<const TypeAlias> shared() const;

  void initAliasedType(VTypePtr aliasedType) { aliasedType_ = std::move(aliasedType); }

 private:
  std::string moduleName_;
  std::string qualifiedName_;
  std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
  const VClass* moduleClass_;
  VTypePtr aliasedType_;
};

// Owns the exported classes and type aliases of one evaluation context, which refer to each
// other freely (a property's type naming its own class, two classes naming each other).
// Handles given to the host share the graph's ownership, so the graph lives while any of its
// declarations is held, and the context's own reference ends when the context closes.
class DeclarationGraph : public std::enable_shared_from_this<DeclarationGraph> {
 public:
  static std::shared_ptr<DeclarationGraph> create();
  DeclarationGraph(const DeclarationGraph&) = delete;
  DeclarationGraph& operator=(const DeclarationGraph&) = delete;

  template <class T, class... Args>
  T& make(Args&&... args) {
    auto owned = std::unique_ptr<T>(new T(*this, std::forward<Args>(args)...));
    T& result = *owned;
    std::lock_guard lock(mutex_);
    declarations_.push_back(std::move(owned));
    return result;
  }
  // A pointer to `declaration` (which this graph owns) that keeps the graph alive.
  template <class T>
  std::shared_ptr<const T> share(const T& declaration) const {
    return std::shared_ptr<const T>(shared_from_this(), &declaration);
  }
  // Held while a declaration is exported, so that each is made and filled once; exporting
  // one declaration exports those it names, so the lock is re-entrant.
  std::recursive_mutex& exportMutex() { return exportMutex_; }

 private:
  DeclarationGraph() = default;

  std::mutex mutex_;
  std::recursive_mutex exportMutex_;
  std::vector<std::unique_ptr<Member>> declarations_;
};

}  // namespace vyl::core
