// Class values: declared members and the kept member tables of the whole hierarchy.
#include "core/runtime/vm_class.h"

#include <optional>
#include <unordered_map>

#include "core/ast/type/type_node.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/stdlib/reflect/mirror_factories.h"

#include "core/runtime/base_module.h"
#include "core/runtime/member_map.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::runtime {

using ast::member::VmModifier;

VmClass::VmClass(SourceSection sourceSection, SourceSection headerSection, std::vector<SourceSection> docComment,
                 std::vector<Ref<VmTyped>> annotations, int32_t modifiers, std::shared_ptr<const VClassInfo> classInfo,
                 std::vector<std::shared_ptr<TypeParameter>> typeParameters, Ref<VmTyped> prototype)
    : VmValue(kKind),
      sourceSection_(std::move(sourceSection)),
      headerSection_(std::move(headerSection)),
      docComment_(std::move(docComment)),
      annotations_(std::move(annotations)),
      classInfo_(std::move(classInfo)),
      simpleName_(utf8ToUtf16(classInfo_->simpleName())),
      typeParameters_(std::move(typeParameters)),
      prototype_(std::move(prototype)),
      modifiers_(modifiers) {}

Ref<VmClass> VmClass::create(SourceSection sourceSection, SourceSection headerSection,
                             std::vector<SourceSection> docComment, std::vector<Ref<VmTyped>> annotations,
                             int32_t modifiers, std::shared_ptr<const VClassInfo> classInfo,
                             std::vector<std::shared_ptr<TypeParameter>> typeParameters, Ref<VmTyped> prototype) {
  Ref<VmClass> c(new VmClass(std::move(sourceSection), std::move(headerSection), std::move(docComment),
                             std::move(annotations), modifiers, std::move(classInfo), std::move(typeParameters),
                             std::move(prototype)));
  c->prototype_->lateInitVmClass(c);
  return c;
}

VmClass::~VmClass() = default;

void VmClass::initSupertype(ast::type::TypeNode* supertypeNode, Ref<VmClass> superclass) {
  supertypeNode_ = supertypeNode;
  superclass_ = std::move(superclass);
  if (superclass_) prototype_->lateInitParent(Ref<VmObject>(superclass_->prototype()));
}

VmClass* VmClass::knownTopmostClass() {
  // Superclasses are set once and never form a circle, so a kept ancestor stays one; the top it
  // was may have gained a superclass since, which the walk goes on to.
  auto above = [](VmClass* c) { return c->knownAncestor_ ? c->knownAncestor_ : c->superclass_.get(); };
  VmClass* top = this;
  for (VmClass* next = above(top); next; next = above(top)) top = next;
  for (VmClass* c = this; c != top;) {
    VmClass* next = above(c);
    c->knownAncestor_ = top;
    c = next;
  }
  return top;
}

void VmClass::addProperty(Ref<ClassProperty> property) {
  ast::member::ObjectMember* init = property->getInitializer();
  prototype_->getMembers()->put(MemberKey(init->getName()), Ref<ast::member::ObjectMember>(init));
  bool local = property->isLocal();
  MemberKey key(property->getName());
  bool redeclared = declaredProperties_.contains(key);
  if (!local) {
    // A later addition (the REPL adds members over time) must reach the tables that follow
    // from the properties. The REPL reads its module's class after each one, so a property of
    // a new name goes into the lookups in place, as making them again would put it; a
    // redeclaration in place makes them again.
    allProperties_.reset();
    allRegularPropertyNames_.reset();
    if (hasPropertyIndex_ && !redeclared) {
      const Identifier* name = property->getName();
      if (property->hasTypeNode() || !propertyIndex_.containsKey(name)) {
        propertyIndex_ = propertyIndex_.put(name, property.get());
      }
    } else {
      hasPropertyIndex_ = false;
      propertyIndex_ = PropertyIndex();
    }
    if (hasHiddenNames_ && !redeclared) {
      if (property->isHidden()) hiddenNames_ = hiddenNames_.put(property->getName());
    } else {
      hasHiddenNames_ = false;
      hiddenNames_ = HiddenNameSet();
    }
  }
  declaredProperties_.put(key, std::move(property));
}

void VmClass::addMethod(Ref<ClassMethod> method) {
  bool local = method->isLocal();
  MemberKey key(method->getName());
  declaredMethods_.put(key, method);
  if (local) return;
  // Every non-local method replaces one of its name in the lookup, as making it again would.
  if (hasMethodIndex_) methodIndex_ = methodIndex_.put(method->getName(), method.get());
  // The REPL adds methods one at a time, each read soon after: building the whole table again
  // for each would make a session of N methods cost N² entries. Putting the method into a table
  // of this class's own gives the table that building it again would give (inherited entries
  // first, then the declared ones in declaration order, a redefinition in place).
  bool baseUnchanged = superclass_ ? allMethodsBase_ && superclass_->allMethods_ == allMethodsBase_ : !allMethodsBase_;
  if (allMethods_ && allMethodsOwn_ && allMethods_.use_count() == 1 && baseUnchanged) {
    const_cast<MethodTable&>(*allMethods_).put(key, std::move(method));
  } else {
    allMethods_.reset();
  }
}

void VmClass::addProperties(const std::vector<Ref<ClassProperty>>& properties) {
  for (const auto& p : properties) addProperty(p);
}

void VmClass::addMethods(const std::vector<Ref<ClassMethod>>& methods) {
  for (const auto& m : methods) addMethod(m);
}

std::u16string VmClass::getDisplayName() const { return utf8ToUtf16(classInfo_->getDisplayName()); }

ClassProperty* VmClass::getDeclaredProperty(const Identifier* name) const {
  ensureBuilt();
  const Ref<ClassProperty>* p = declaredProperties_.find(MemberKey(name));
  return p ? p->get() : nullptr;
}

ClassMethod* VmClass::getDeclaredMethod(const Identifier* name) const {
  ensureBuilt();
  const Ref<ClassMethod>* m = declaredMethods_.find(MemberKey(name));
  return m ? m->get() : nullptr;
}

const VmClass::PropertyTable& VmClass::getAllProperties() {
  ensureBuilt();
  settleTables();
  if (!allProperties_) allProperties_ = collectAllProperties();
  return *allProperties_;
}

const VmClass::MethodTable& VmClass::getAllMethods() {
  ensureBuilt();
  settleTables();
  if (!allMethods_) {
    allMethods_ = collectAllMethods();
    allMethodsBase_ = superclass_ ? superclass_->allMethods_ : nullptr;
    allMethodsOwn_ = allMethods_ != allMethodsBase_;
  }
  return *allMethods_;
}

const VmClass::HiddenNameSet& VmClass::getAllHiddenPropertyNames() {
  ensureBuilt();
  settleTables();
  if (!hasHiddenNames_) collectHiddenNameSets();
  return hiddenNames_;
}

const VmClass::NameSet& VmClass::getAllRegularPropertyNames() {
  ensureBuilt();
  settleTables();
  if (!allRegularPropertyNames_) allRegularPropertyNames_ = collectAllRegularPropertyNames();
  return *allRegularPropertyNames_;
}

ClassProperty* VmClass::getProperty(const Identifier* name) {
  ensureBuilt();
  settleTables();
  if (!hasPropertyIndex_) collectPropertyIndexes();
  ClassProperty* const* p = propertyIndex_.get(name);
  return p ? *p : nullptr;
}

ClassMethod* VmClass::getMethod(const Identifier* name) {
  ensureBuilt();
  settleTables();
  if (!hasMethodIndex_) collectMethodIndexes();
  ClassMethod* const* m = methodIndex_.get(name);
  return m ? *m : nullptr;
}

bool VmClass::hasProperty(const Identifier* name) {
  ensureBuilt();
  if (!isInitialized_) return true;
  return getProperty(name) != nullptr;
}

bool VmClass::isHiddenProperty(const Identifier* name) { return getAllHiddenPropertyNames().contains(name); }

void VmClass::settleTablesSlow() {
  // The classes of the chain not yet known complete, this one first; a class known complete
  // vouches for the chain above it.
  std::vector<VmClass*> unsettled;
  bool complete = true;
  for (VmClass* c = this; c && !c->chainComplete_; c = c->getSuperclass()) {
    unsettled.push_back(c);
    if (!c->isInitialized()) complete = false;
  }
  // Tables made meanwhile stay until the chain is complete (a caller up the stack may be walking
  // one), and are then made again from what the chain declares.
  for (VmClass* c : unsettled) {
    if (!complete) {
      c->tablesMayBeStale_ = true;
      continue;
    }
    if (c->tablesMayBeStale_) c->dropTables();
    c->tablesMayBeStale_ = false;
    c->chainComplete_ = true;
  }
}

void VmClass::dropTables() {
  allProperties_.reset();
  allMethods_.reset();
  allMethodsBase_.reset();
  allMethodsOwn_ = false;
  allRegularPropertyNames_.reset();
  propertyIndex_ = PropertyIndex();
  methodIndex_ = MethodIndex();
  hiddenNames_ = HiddenNameSet();
  hasPropertyIndex_ = hasMethodIndex_ = hasHiddenNames_ = false;
  typedToDynamicMembers_.reset();
  dynamicToTypedMembers_.reset();
  mapToTypedMembers_.reset();
}

namespace {

// The additions of one class to its superclass's persistent lookup: the first few one by one
// (each copy exactly as large as it needs), the rest in place through a transient (a class that
// declares many members does not copy the trie for each).
template <class Persistent>
class Additions {
 public:
  explicit Additions(const Persistent& inherited) : current_(inherited) {}
  template <class Key>
  bool contains(const Key& key) const {
    if constexpr (requires { current_.containsKey(key); }) {
      return transient_ ? transient_->containsKey(key) : current_.containsKey(key);
    } else {
      return transient_ ? transient_->contains(key) : current_.contains(key);
    }
  }
  template <class... Args>
  void put(Args... args) {
    if (!transient_ && ++puts_ > kOneByOne) transient_.emplace(current_.mutableCopy());
    if (transient_) {
      transient_->put(args...);
    } else {
      current_ = current_.put(args...);
    }
  }
  Persistent result() const { return transient_ ? transient_->immutable() : current_; }

 private:
  static constexpr int kOneByOne = 4;
  Persistent current_;
  std::optional<typename Persistent::Transient> transient_;
  int puts_ = 0;
};

// Makes a persistent lookup (`Persistent`, in the field `field`, known by `known`) in `clazz` and
// in each class above it that lacks one, from the topmost of those down: each from its
// superclass's, with the class's own declarations added by `addOwn`; a class that adds nothing
// shares its superclass's.
template <class Persistent, class AddOwn>
void collectDownTheChain(VmClass* clazz, Persistent VmClass::*field, bool VmClass::*known, AddOwn addOwn) {
  std::vector<VmClass*> lacking;
  for (VmClass* c = clazz; c && !(c->*known); c = c->getSuperclass()) lacking.push_back(c);
  for (auto it = lacking.rbegin(); it != lacking.rend(); ++it) {
    VmClass* c = *it;
    VmClass* superclass = c->getSuperclass();
    Additions<Persistent> additions(superclass ? superclass->*field : Persistent());
    addOwn(*c, additions);
    c->*field = additions.result();
    c->*known = true;
  }
}

}  // namespace

namespace {

// A table made from the nearest table kept above `superclass` (`kept` gives a class's, or null)
// and the declarations (`declared`) of the classes in between, root-most first, each put in by
// `add`: the caller adds its own declarations last.
template <typename Table, typename Kept, typename Declared, typename Add>
std::shared_ptr<Table> tableFromNearestKept(VmClass* superclass, Kept kept, Declared declared, Add add) {
  std::vector<VmClass*> between;
  const Table* above = nullptr;
  for (VmClass* c = superclass; c && !(above = kept(c)); c = c->getSuperclass()) between.push_back(c);
  auto table = std::make_shared<Table>();
  if (above) *table = *above;
  for (auto c = between.rbegin(); c != between.rend(); ++c) add(*table, declared(*c));
  return table;
}

}  // namespace

std::shared_ptr<const VmClass::PropertyTable> VmClass::collectAllProperties() {
  if (declaredProperties_.empty()) {
    if (superclass_) {
      superclass_->getAllProperties();
      return superclass_->allProperties_;
    }
    return std::make_shared<const PropertyTable>();
  }
  // The table is made from the nearest table above (or from the top) and the declarations in
  // between, and kept in this class only: a table is as long as the chain above it, and keeping
  // one in every class of a long chain that a table was asked for below would take the square
  // of the chain's length.
  auto add = [](PropertyTable& table, const PropertyTable& declared) {
    for (const auto& e : declared) {
      const Ref<ClassProperty>& p = e.value;
      if (p->isLocal()) continue;
      if (p->hasTypeNode()) {
        table.put(e.key, p);
      } else if (!table.contains(e.key)) {
        table.put(e.key, p);  // an untyped redefinition only changes the default (in the prototype)
      }
    }
  };
  auto table = tableFromNearestKept<PropertyTable>(
      superclass_.get(), [](VmClass* c) { return c->allProperties_.get(); },
      [](VmClass* c) -> const PropertyTable& { return c->getDeclaredProperties(); }, add);
  add(*table, declaredProperties_);
  return table;
}

std::shared_ptr<const VmClass::MethodTable> VmClass::collectAllMethods() {
  if (declaredMethods_.empty()) {
    if (superclass_) {
      superclass_->getAllMethods();
      return superclass_->allMethods_;
    }
    return std::make_shared<const MethodTable>();
  }
  // As the properties' table: made from the nearest table above and kept here only.
  auto add = [](MethodTable& table, const MethodTable& declared) {
    for (const auto& e : declared) {
      if (!e.value->isLocal()) table.put(e.key, e.value);
    }
  };
  auto table = tableFromNearestKept<MethodTable>(
      superclass_.get(), [](VmClass* c) { return c->allMethods_.get(); },
      [](VmClass* c) -> const MethodTable& { return c->getDeclaredMethods(); }, add);
  add(*table, declaredMethods_);
  return table;
}

void VmClass::collectPropertyIndexes() {
  // As the all-properties table: a typed declaration replaces the inherited entry, an untyped
  // one (a new default only) is put only where the name is new.
  collectDownTheChain(this, &VmClass::propertyIndex_, &VmClass::hasPropertyIndex_,
                      [](VmClass& c, Additions<PropertyIndex>& additions) {
                        for (const auto& e : c.getDeclaredProperties()) {
                          ClassProperty* p = e.value.get();
                          if (p->isLocal()) continue;
                          const Identifier* name = e.key.identifier();
                          if (p->hasTypeNode() || !additions.contains(name)) additions.put(name, p);
                        }
                      });
}

void VmClass::collectMethodIndexes() {
  collectDownTheChain(this, &VmClass::methodIndex_, &VmClass::hasMethodIndex_,
                      [](VmClass& c, Additions<MethodIndex>& additions) {
                        for (const auto& e : c.getDeclaredMethods()) {
                          if (!e.value->isLocal()) additions.put(e.key.identifier(), e.value.get());
                        }
                      });
}

void VmClass::collectHiddenNameSets() {
  // A name hidden anywhere up the hierarchy is hidden in every subclass.
  collectDownTheChain(this, &VmClass::hiddenNames_, &VmClass::hasHiddenNames_,
                      [](VmClass& c, Additions<HiddenNameSet>& additions) {
                        for (const auto& e : c.getDeclaredProperties()) {
                          if (e.value->isHidden()) additions.put(e.key.identifier());
                        }
                      });
}

namespace {
// Whether `property`, declared in `c` under `name`, is a regular property: not local, not
// external, not hidden in `c`.
bool isRegularDeclaration(VmClass* c, const Identifier* name, const ClassProperty& property) {
  return !property.isLocal() && !property.isExternal() && !c->isHiddenProperty(name);
}

bool declaresRegularNames(VmClass* c) {
  for (const auto& e : c->getDeclaredProperties()) {
    if (isRegularDeclaration(c, e.key.identifier(), *e.value)) return true;
  }
  return false;
}
}  // namespace

std::shared_ptr<const VmClass::NameSet> VmClass::collectAllRegularPropertyNames() {
  // A class that declares no regular property shares the set of the nearest class above that
  // does (each class passed keeps it too), or an empty one at the top.
  if (!declaresRegularNames(this)) {
    std::vector<VmClass*> passed;
    VmClass* c = getSuperclass();
    while (c && !c->allRegularPropertyNames_ && !declaresRegularNames(c)) {
      passed.push_back(c);
      c = c->getSuperclass();
    }
    std::shared_ptr<const NameSet> shared;
    if (c) {
      c->getAllRegularPropertyNames();
      shared = c->allRegularPropertyNames_;
    } else {
      shared = std::make_shared<const NameSet>();
    }
    for (VmClass* p : passed) p->allRegularPropertyNames_ = shared;
    return shared;
  }
  // This class's names, then each superclass's not yet present, up to the first class that keeps
  // its set, whose names follow: the set that joining each class's names with its superclass's
  // set gives, made without a set in every class above (each as long as the chain above it).
  auto names = std::make_shared<NameSet>();
  for (VmClass* c = this; c; c = c->getSuperclass()) {
    if (c != this && c->allRegularPropertyNames_) {
      for (const auto& e : *c->allRegularPropertyNames_)
        if (!names->contains(e.key)) names->put(e.key, true);
      break;
    }
    for (const auto& e : c->getDeclaredProperties()) {
      if (isRegularDeclaration(c, e.key.identifier(), *e.value) && !names->contains(e.key)) names->put(e.key, true);
    }
  }
  return names;
}

bool VmClass::indexChain() const {
  if (chainDepth_ >= 0) return true;
  // Only a chain of finished builds is indexed: a class being built may not have its superclass yet.
  auto built = [](const VmClass* c) { return !c->pendingBuild_ && c->isInitialized_; };
  std::vector<const VmClass*> lacking;
  const VmClass* c = this;
  while (c && c->chainDepth_ < 0) {
    if (!built(c)) return false;
    lacking.push_back(c);
    c = c->superclass_.get();
  }
  // Top down. A jump skips twice the span of the one below it when the two spans above it are
  // equal (a skew-binary ladder), else it is the superclass.
  for (auto it = lacking.rbegin(); it != lacking.rend(); ++it) {
    const VmClass* k = *it;
    const VmClass* parent = k->superclass_.get();
    const VmClass* jump = k;
    int32_t depth = 0;
    if (parent) {
      int32_t pd = parent->chainDepth_;
      const VmClass* j1 = parent->chainJump_;
      const VmClass* j2 = j1->chainJump_;
      int32_t d1 = j1->chainDepth_;
      int32_t d2 = j2->chainDepth_;
      jump = pd - d1 == d1 - d2 ? j2 : parent;
      depth = pd + 1;
    }
    k->chainJump_ = jump;
    k->chainDepth_ = depth;
  }
  return true;
}

const VmClass* VmClass::ancestorAtDepth(int32_t depth) const {
  const VmClass* c = this;
  while (c->chainDepth_ > depth) {
    const VmClass* jump = c->chainJump_;
    c = jump->chainDepth_ >= depth ? jump : c->superclass_.get();
  }
  return c;
}

bool VmClass::isSuperclassOf(const VmClass* other) const {
  if (isClosed()) return other == this;
  if (other == this) return true;
  if (!other) return false;
  // `other` is built first, as the walk below would build it; this class is indexed only when
  // it is built already (an unbuilt class is on no built chain, and the walk never builds it).
  other->ensureBuilt();
  if (!pendingBuild_ && isInitialized_ && indexChain() && other->indexChain()) {
    int32_t depth = chainDepth_;
    return other->chainDepth_ > depth && other->ancestorAtDepth(depth) == this;
  }
  for (const VmClass* c = other; c; c = c->getSuperclass())
    if (c == this) return true;
  return false;
}

VmTyped* VmClass::getModule() const {
  // A module's class has the module as its prototype; the REPL module's class is one, though
  // its name is not that of a module class.
  if (classInfo_->isModuleClass() || prototype_->isModuleObject()) return prototype_.get();
  ast::VmFrame* frame = prototype_->getEnclosingFrame();
  return frame ? frame->owner().dyn<VmTyped>() : nullptr;
}

namespace {
using FirstHidden = std::unordered_map<const Identifier*, bool, IdentifierAddressHash>;

// For each property name of the chain from `clazz`, whether the topmost class that declares it
// declares it hidden: one walk up the chain, each name's entry written again by each class above
// that declares it. Asking the chain for each property took its length times its properties.
FirstHidden firstDeclaredHidden(const VmClass* clazz) {
  FirstHidden hidden;
  for (const VmClass* c = clazz; c; c = c->getSuperclass()) {
    for (const auto& e : c->getDeclaredProperties()) hidden[e.key.identifier()] = e.value->isHidden();
  }
  return hidden;
}
}  // namespace

Ref<MemberMap> VmClass::createDelegatingMembers(const BodyMaker& makeBody, bool showsMembers) {
  const PropertyTable& all = getAllProperties();
  Ref<MemberMap> result = MemberMap::create(all.size());
  const FirstHidden firstHidden = showsMembers ? firstDeclaredHidden(this) : FirstHidden();
  for (const auto& e : all) {
    const Identifier* name = e.key.identifier();
    // An instance shows a property by its topmost declaration: one first declared hidden stays
    // out where a subclass declares it again without the modifier, and one that a subclass
    // redeclares hidden stays in. A copy that shows the instance's members follows the same rule.
    if (showsMembers ? firstHidden.at(name) : e.value->isHidden()) continue;
    Ref<ast::member::ObjectMember> member = ast::member::ObjectMember::create(
        SourceSection::unavailable(), SourceSection::unavailable(), 0, name, name->toString());
    member->initMemberNode(makeBody(*member));
    result->put(e.key, std::move(member));
  }
  return result;
}

MemberMap* VmClass::getTypedToDynamicMembers(const BodyMaker& makeBody) {
  settleTables();
  if (!typedToDynamicMembers_) typedToDynamicMembers_ = createDelegatingMembers(makeBody, true);
  return typedToDynamicMembers_.get();
}

MemberMap* VmClass::getDynamicToTypedMembers(const BodyMaker& makeBody) {
  settleTables();
  if (!dynamicToTypedMembers_) dynamicToTypedMembers_ = createDelegatingMembers(makeBody, false);
  return dynamicToTypedMembers_.get();
}

MemberMap* VmClass::getMapToTypedMembers(const BodyMaker& makeBody) {
  settleTables();
  if (!mapToTypedMembers_) mapToTypedMembers_ = createDelegatingMembers(makeBody, false);
  return mapToTypedMembers_.get();
}

// Mirrors: the class's own is made once and kept; the maps are new at each request (the
// mirror caches the values it reads).
VmTyped* VmClass::getMirror() {
  if (!mirror_) mirror_ = stdlib::reflect::MirrorFactories::clazz(this);
  return mirror_.get();
}

Value VmClass::getModuleMirror() {
  VmTyped* module = getModule();
  return module && module->isModuleObject() ? Value::ofHeap(module->getModuleMirror()) : Value::null();
}

Value VmClass::getSupertypeMirror() {
  ensureBuilt();
  return supertypeNode_ ? supertypeNode_->getMirror() : Value::null();
}

Value VmClass::getTypeParameterMirrors() {
  if (typeParameters_.empty()) return Value::ofHeap(VmList::empty());
  VmList::Builder b;
  for (const auto& p : typeParameters_) b.add(Value::of(stdlib::reflect::MirrorFactories::typeParameter(p)));
  return Value::of(b.buildList());
}

namespace {
template <class Table, class Make>
Value mirrorMap(const Table& table, Make make) {
  VmMap::Builder b;
  for (const auto& entry : table) {
    if (ast::member::VmModifier::isLocal(entry.value->getModifiers())) continue;
    b.add(Value::ofString(Ref<VmString>(entry.value->getName()->nameString())), Value::of(make(entry.value.get())));
  }
  return Value::of(b.build());
}
}  // namespace

Value VmClass::getPropertyMirrors() { return mirrorMap(getDeclaredProperties(), stdlib::reflect::MirrorFactories::property); }
Value VmClass::getAllPropertyMirrors() { return mirrorMap(getAllProperties(), stdlib::reflect::MirrorFactories::property); }
Value VmClass::getMethodMirrors() { return mirrorMap(getDeclaredMethods(), stdlib::reflect::MirrorFactories::method); }
Value VmClass::getAllMethodMirrors() { return mirrorMap(getAllMethods(), stdlib::reflect::MirrorFactories::method); }

void VmClass::accept(VmValueVisitor& visitor) { visitor.visitClass(this); }
Value VmClass::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertClass(this, path);
}

void VmClass::runPendingBuild() const {
  // Cleared before it runs: the build reads the class it fills (its prototype, its supertype).
  std::function<void()> build = std::move(pendingBuild_);
  pendingBuild_ = nullptr;
  try {
    build();
  } catch (...) {
    pendingBuild_ = std::move(build);
    throw;
  }
}

VmClass* VmClass::getVmClass() const { return baseClass(BaseModule::ClassId::Class); }

void VmClass::clearReferences() {
  pendingBuild_ = nullptr;
  annotations_.clear();
  prototype_.reset();
  superclass_.reset();
  knownAncestor_ = nullptr;
  chainJump_ = nullptr;
  chainDepth_ = -1;
  declaredProperties_.clear();
  declaredMethods_.clear();
  dropTables();
  mirror_.reset();
}

}  // namespace vyl::core::runtime
