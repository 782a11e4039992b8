// `VmClass`: the runtime value of a class, with its declared members and the member tables
// of its whole hierarchy, computed on demand and kept.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/ast/member/class_member.h"
#include "core/runtime/cycle_registry.h"
#include "core/runtime/ordered_key_map.h"
#include "core/runtime/source.h"
#include "core/runtime/vm_value.h"
#include "core/util/bit_mix.h"
#include "core/util/champ.h"
#include "core/vclass_info.h"

namespace vyl::core::ast::type {
class TypeNode;
}

namespace vyl::core {
class VClass;
}

namespace vyl::core::runtime {

class VmTyped;
class MemberMap;
using ast::member::ClassMethod;
using ast::member::ClassProperty;

// Identifiers are compared by address; their addresses' low bits are alike, so they are mixed.
struct IdentifierAddressHash {
  size_t operator()(const Identifier* id) const {
    return static_cast<size_t>(util::mixBits(reinterpret_cast<uintptr_t>(id)));
  }
};

// Each context has its own classes (the standard library's included), so the kept tables
// are plain fields: computed on first request, shared with the superclass where this class
// declares nothing of a kind, and cleared by the additions that change them.
class VmClass final : public VmValue, public CycleTracked {
 public:
  static constexpr HeapKind kKind = HeapKind::Class;

  using PropertyTable = OrderedKeyMap<Ref<ClassProperty>>;
  using MethodTable = OrderedKeyMap<Ref<ClassMethod>>;
  // An insertion-ordered set of names (the values are unused).
  using NameSet = OrderedKeyMap<bool>;
  // Persistent lookups that every class of a chain keeps, each made from its superclass's by
  // the class's own declarations and sharing the rest with it: a table per class would take the
  // square of a long chain's length. The entries are those of the all-properties and
  // all-methods tables (which keep them alive), and the names hidden in this class or above it.
  using PropertyIndex = util::ChampMap<const Identifier*, ClassProperty*, IdentifierAddressHash>;
  using MethodIndex = util::ChampMap<const Identifier*, ClassMethod*, IdentifierAddressHash>;
  using HiddenNameSet = util::ChampSet<const Identifier*, IdentifierAddressHash>;

  // Makes the class and sets the prototype's class to it.
  static Ref<VmClass> create(SourceSection sourceSection, SourceSection headerSection,
                             std::vector<SourceSection> docComment, std::vector<Ref<VmTyped>> annotations,
                             int32_t modifiers, std::shared_ptr<const VClassInfo> classInfo,
                             std::vector<std::shared_ptr<TypeParameter>> typeParameters, Ref<VmTyped> prototype);
  ~VmClass() override;

  // Set once, after construction, when the declaration has a supertype; also makes the
  // superclass's prototype the parent of this class's prototype.
  void initSupertype(ast::type::TypeNode* supertypeNode, Ref<VmClass> superclass);
  std::vector<Ref<VmTyped>>& annotationsForInit() { return annotations_; }

  // Puts the initializer into the prototype's members and the property into the declared
  // properties (a second one of the same name replaces the first in place).
  void addProperty(Ref<ClassProperty> property);
  void addMethod(Ref<ClassMethod> method);
  void addProperties(const std::vector<Ref<ClassProperty>>& properties);
  void addMethods(const std::vector<Ref<ClassMethod>>& methods);
  void setInitialized() { isInitialized_ = true; }
  bool isInitialized() const {
    ensureBuilt();
    return isInitialized_;
  }
  // Whether this class and every class above it are complete: before that, what a lookup
  // answers may change as a class of the chain adds members.
  bool isChainComplete() {
    ensureBuilt();
    settleTables();
    return chainComplete_;
  }

  // A class whose supertype, annotations and members are made on first use rather than when
  // the class value is made: the standard library's base module declares some sixty classes and
  // a run needs a few. Every accessor of what `build` makes runs it first (once; it runs
  // again on the next access if it fails).
  void deferBuild(std::function<void()> build) { pendingBuild_ = std::move(build); }
  void ensureBuilt() const {
    if (pendingBuild_) [[unlikely]] runPendingBuild();
  }

  const SourceSection& getSourceSection() const { return sourceSection_; }
  const SourceSection& getHeaderSection() const { return headerSection_; }
  const std::vector<SourceSection>& getDocComment() const { return docComment_; }
  const std::vector<Ref<VmTyped>>& getAnnotations() const {
    ensureBuilt();
    return annotations_;
  }
  const VClassInfo& getClassInfo() const { return *classInfo_; }
  const std::shared_ptr<const VClassInfo>& getClassInfoPtr() const { return classInfo_; }
  const std::vector<std::shared_ptr<TypeParameter>>& getTypeParameters() const { return typeParameters_; }
  // The class's prototype object: the parent of every instance, holding the property
  // initializers. (`getPrototype`, the value protocol's, is the prototype of `Class`.)
  VmTyped* prototype() const {
    ensureBuilt();
    return prototype_.get();
  }
  ast::type::TypeNode* getSupertypeNode() const {
    ensureBuilt();
    return supertypeNode_;
  }
  VmClass* getSuperclass() const {
    ensureBuilt();
    return superclass_.get();
  }
  // The superclass as far as it is known, without building the class: a class whose build has
  // not run yet has none.
  VmClass* knownSuperclass() const { return superclass_.get(); }
  // The topmost class of the chain of known superclasses from this one (this class when it has
  // none). Each class passed keeps the class found, and the next walk from it or below it starts
  // there: declaring each class of a long chain would otherwise walk the chain above it again.
  VmClass* knownTopmostClass();
  int32_t getModifiers() const { return modifiers_; }
  bool isAbstract() const { return ast::member::VmModifier::isAbstract(modifiers_); }
  bool isOpen() const { return ast::member::VmModifier::isOpen(modifiers_); }
  bool isClosed() const { return ast::member::VmModifier::isClosed(modifiers_); }
  bool isExternal() const { return ast::member::VmModifier::isExternal(modifiers_); }
  const std::u16string& getSimpleName() const { return simpleName_; }
  std::u16string getDisplayName() const;

  const PropertyTable& getDeclaredProperties() const {
    ensureBuilt();
    return declaredProperties_;
  }
  const MethodTable& getDeclaredMethods() const {
    ensureBuilt();
    return declaredMethods_;
  }
  ClassProperty* getDeclaredProperty(const Identifier* name) const;
  ClassMethod* getDeclaredMethod(const Identifier* name) const;

  // Lookups in the tables of the whole hierarchy; null when absent.
  ClassProperty* getProperty(const Identifier* name);
  ClassMethod* getMethod(const Identifier* name);
  // True for every name while the class is still being built.
  bool hasProperty(const Identifier* name);
  bool isHiddenProperty(const Identifier* name);
  bool isHiddenProperty(const MemberKey& key) { return key.isProperty() && isHiddenProperty(key.identifier()); }

  // The tables, inherited entries first (topmost class first), then this class's new ones.
  const PropertyTable& getAllProperties();
  const MethodTable& getAllMethods();
  // The names of the non-local, non-hidden, non-external properties: this class's first,
  // then inherited ones.
  const NameSet& getAllRegularPropertyNames();
  // The names of the properties declared hidden in this class or a superclass.
  const HiddenNameSet& getAllHiddenPropertyNames();

  // Whether `other` is this class or has it on its chain of superclasses. For built chains an
  // answer takes a number of steps logarithmic in the chain's length (see `indexChain`), where
  // a walk up the chain took its length: a test against a class deep above the value's.
  bool isSuperclassOf(const VmClass* other) const;
  bool isSubclassOf(const VmClass* other) const { return other && other->isSuperclassOf(this); }

  // The module object that declares the class.
  VmTyped* getModule() const;

  // The member tables that convert between typed objects, dynamic objects and maps, made
  // once from the non-hidden properties, each member's body made by `makeBody` (the nodes
  // that delegate to the source object in the new object's extra storage).
  using BodyMaker = std::function<ast::member::MemberNode*(ast::member::ObjectMember&)>;
  MemberMap* getTypedToDynamicMembers(const BodyMaker& makeBody);
  MemberMap* getDynamicToTypedMembers(const BodyMaker& makeBody);
  MemberMap* getMapToTypedMembers(const BodyMaker& makeBody);

  // The embedding interface's description of the class: made on the first call (with the
  // declarations it names) in the context's declaration graph, then the same object.
  const VClass& exportClass();

  // The reflection mirror and the values of its properties.
  VmTyped* getMirror();
  Value getModuleMirror();
  Value getSupertypeMirror();
  Value getTypeParameterMirrors();
  Value getPropertyMirrors();
  Value getAllPropertyMirrors();
  Value getMethodMirrors();
  Value getAllMethodMirrors();

  // Identity; the hash of the qualified name; the display name.
  bool equals(const Value& other) override { return other.heap() == this; }
  int32_t hashCode() override { return classInfo_->hashCode(); }
  std::u16string toString() override { return getDisplayName(); }
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  void force(bool) override {}
  // The base module's class `Class`.
  VmClass* getVmClass() const override;

  void clearReferences() override;
  HeapObject& cycleHeapObject() override { return *this; }

 private:
  VmClass(SourceSection sourceSection, SourceSection headerSection, std::vector<SourceSection> docComment,
          std::vector<Ref<VmTyped>> annotations, int32_t modifiers, std::shared_ptr<const VClassInfo> classInfo,
          std::vector<std::shared_ptr<TypeParameter>> typeParameters, Ref<VmTyped> prototype);

  std::shared_ptr<const PropertyTable> collectAllProperties();
  std::shared_ptr<const MethodTable> collectAllMethods();
  // Make the persistent lookups of this class and of the classes above it that lack them, from
  // the topmost of those down: neither recursion nor a walk per class along a long chain.
  void collectPropertyIndexes();
  void collectMethodIndexes();
  void collectHiddenNameSets();
  std::shared_ptr<const NameSet> collectAllRegularPropertyNames();
  // `showsMembers`: the members are those an instance shows (its iteration, renderings and
  // toMap), not those a conversion into the class fills.
  Ref<MemberMap> createDelegatingMembers(const BodyMaker& makeBody, bool showsMembers);
  void runPendingBuild() const;
  // Tables kept while a class of the chain (this one or one above) was still being built may
  // lack what that class declared since: a method's annotation can reach a subclass, and ask its
  // tables, while the superclass is still adding its methods. The first request once the whole
  // chain is complete drops such tables, to be made again; after that this costs one test.
  void settleTables() {
    if (!chainComplete_) [[unlikely]] settleTablesSlow();
  }
  void settleTablesSlow();
  void dropTables();

  SourceSection sourceSection_;
  SourceSection headerSection_;
  std::vector<SourceSection> docComment_;
  std::vector<Ref<VmTyped>> annotations_;
  std::shared_ptr<const VClassInfo> classInfo_;
  std::u16string simpleName_;
  std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
  Ref<VmTyped> prototype_;
  PropertyTable declaredProperties_;
  MethodTable declaredMethods_;
  ast::type::TypeNode* supertypeNode_ = nullptr;
  Ref<VmClass> superclass_;
  int32_t modifiers_;
  bool isInitialized_ = false;
  bool chainComplete_ = false;    // this class and every class above it are initialized
  bool tablesMayBeStale_ = false;  // tables were asked for before `chainComplete_`
  VmClass* knownAncestor_ = nullptr;  // a class above this one, kept alive by `superclass_`'s chain

  std::shared_ptr<const PropertyTable> allProperties_;
  std::shared_ptr<const MethodTable> allMethods_;
  // The superclass's table that `allMethods_` was built on, and whether `allMethods_` is a
  // table of this class's own (not the superclass's, shared): such a table takes a method
  // added later in place while the superclass's table is still the one it was built on.
  std::shared_ptr<const MethodTable> allMethodsBase_;
  bool allMethodsOwn_ = false;
  std::shared_ptr<const NameSet> allRegularPropertyNames_;
  PropertyIndex propertyIndex_;
  MethodIndex methodIndex_;
  HiddenNameSet hiddenNames_;
  bool hasPropertyIndex_ = false;
  bool hasMethodIndex_ = false;
  bool hasHiddenNames_ = false;
  Ref<VmTyped> mirror_;
  const VClass* exported_ = nullptr;  // owned by the context's declaration graph
  Ref<MemberMap> typedToDynamicMembers_;
  Ref<MemberMap> dynamicToTypedMembers_;
  Ref<MemberMap> mapToTypedMembers_;
  mutable std::function<void()> pendingBuild_;

  // Where the class stands on its chain, kept once the chain up from it is built: its number of
  // superclasses (-1 until then), and a class above it (itself at the top) chosen so that from
  // any class the one at a given depth above it is reached in a logarithmic number of steps,
  // each to the jump or to the superclass. Classes belong to one context and its thread.
  bool indexChain() const;
  const VmClass* ancestorAtDepth(int32_t depth) const;
  mutable int32_t chainDepth_ = -1;
  mutable const VmClass* chainJump_ = nullptr;
};

}  // namespace vyl::core::runtime
