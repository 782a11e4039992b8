// A test fixture for the value model: an entered context, a small native base module, and
// member bodies made from C++ callables that count how often they run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/ast/member/class_member.h"
#include "core/ast/member/member_node.h"
#include "core/ast/member/object_member.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::testing {

using namespace vyl::core::runtime;
using ast::VmFrame;
using ast::member::ClassProperty;
using ast::member::MemberNode;
using ast::member::ObjectMember;
using ast::member::VmModifier;

// An expression that calls a C++ function and counts its calls.
class CallbackNode final : public ast::ExpressionNode {
 public:
  explicit CallbackNode(std::function<Value(VmFrame&)> fn) : fn_(std::move(fn)) {}
  // Counts before calling, so a callback that throws is still counted.
  Value executeGeneric(VmFrame& frame) override {
    ++calls;
    return fn_(frame);
  }
  int calls = 0;

 private:
  std::function<Value(VmFrame&)> fn_;
};

// A member body: runs its callback node.
class CallbackMemberNode final : public MemberNode {
 public:
  // Takes a CallbackNode rather than any expression node because calls() casts the body back to
  // that type.
  CallbackMemberNode(std::string name, CallbackNode* body) : MemberNode(SourceSection(), body), name_(std::move(name)) {}
  std::string getName() const override { return name_; }
  const SourceSection& getHeaderSection() const override { return header_; }
  // Goes through the body node, so each run of the member adds one to the count that calls()
  // reports.
  Value executeImpl(VmFrame& frame) override { return bodyNode_->executeGeneric(frame); }
  // The cast relies on bodyNode_ still being the node given to the constructor; putting another
  // kind of node in its place would make it undefined behaviour.
  int calls() const { return static_cast<CallbackNode*>(bodyNode_)->calls; }

 private:
  std::string name_;
  // Kept as a member because getHeaderSection returns a reference, which needs an object that
  // lives as long as the node.
  SourceSection header_;
};

// A root node made from a C++ function (type checks, casts).
class CallbackRoot final : public ast::VylRootNode {
 public:
  explicit CallbackRoot(std::function<Value(VmFrame&)> fn) : fn_(std::move(fn)) {}
  std::string getName() const override { return "check"; }
  // A root has no separate callback node, so it keeps its own count, again raised before the call.
  Value executeImpl(VmFrame& frame) override {
    ++calls;
    return fn_(frame);
  }
  int calls = 0;

 private:
  std::function<Value(VmFrame&)> fn_;
};

inline const Identifier* id(const char* name) { return Identifier::get(std::string_view(name)); }
inline Value str(const char* s) { return makeStringUtf8(s); }

// Sets up the context and base module before each test and takes them down after it. Tests make
// classes with makeClass, give them properties with declare, build objects with dynamic or
// instance from computed or constant members, and look values up with read.
class ValueTest : public ::testing::Test {
 protected:
  // The context is entered and the base module's scope opened in the initialisers, so both are in
  // place before the body creates its first class.
  ValueTest() : enter_(context_), baseScope_(&base_) {
    // Any comes first, without a superclass, because the other classes take it as theirs.
    anyClass = makeClass("Any", nullptr, VmModifier::ABSTRACT);
    typedClass = makeClass("Typed", anyClass.get(), VmModifier::OPEN);
    dynamicClass = makeClass("Dynamic", anyClass.get(), VmModifier::OPEN);
    listingClass = makeClass("Listing", anyClass.get(), 0);
    mappingClass = makeClass("Mapping", anyClass.get(), 0);
    base_.setClass(BaseModule::ClassId::Any, anyClass);
    base_.setClass(BaseModule::ClassId::Typed, typedClass);
    base_.setClass(BaseModule::ClassId::Dynamic, dynamicClass);
    base_.setClass(BaseModule::ClassId::Listing, listingClass);
    base_.setClass(BaseModule::ClassId::Mapping, mappingClass);
    for (int i = 0; i <= 5; ++i) {
      std::string name = "Function" + std::to_string(i);
      // Relies on the ids Function0 to Function5 being consecutive: for i = 3 the id is Function0
      // + 3 and the class is named "Function3". The fixture keeps no reference to these classes
      // itself; it hands them to base_.
      base_.setClass(static_cast<BaseModule::ClassId>(static_cast<int>(BaseModule::ClassId::Function0) + i),
                     makeClass(name.c_str(), anyClass.get(), 0));
    }
  }
  ~ValueTest() override {
    // The classes are let go while the context is still entered. The class references are declared
    // before context_, so without these resets they would be released only after the context had
    // been destroyed.
    base_.clear();
    anyClass.reset();
    typedClass.reset();
    dynamicClass.reset();
    listingClass.reset();
    mappingClass.reset();
    // Comes after the releases above, and before enter_ is destroyed, since members are destroyed
    // only once this body has ended.
    context_.close();
  }

  // A class of the base module (or, with `moduleName`, of another module) with an empty
  // prototype, its supertype set, not yet initialized.
  Ref<VmClass> makeClass(const char* name, VmClass* superclass, int32_t modifiers,
                         const char* moduleName = "vyl.base") {
    // The prototype gets no parent and no class, as the class does not exist yet; it is handed to
    // VmClass::create just below.
    Ref<VmTyped> prototype = VmTyped::create(VmFrame::createEmpty(), nullptr, nullptr, MemberMap::create());
    Ref<VmClass> c = VmClass::create(SourceSection(), SourceSection(), {}, {}, modifiers,
                                     VClassInfo::get(moduleName, name, std::string("test:") + moduleName), {},
                                     prototype);
    if (superclass) c->initSupertype(nullptr, Ref<VmClass>(superclass));
    return c;
  }

  // A property with a body that `fn` computes; `node` receives the body node.
  Ref<ObjectMember> computed(const char* name, std::function<Value(VmFrame&)> fn,
                             CallbackMemberNode** node = nullptr, int32_t modifiers = 0) {
    // Local properties take their identifier from Identifier::property, others from id(). read()
    // builds its key with id(), so it is meant for names that are not local.
    const Identifier* n = VmModifier::isLocal(modifiers) ? Identifier::property(utf8ToUtf16(name), true) : id(name);
    Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), modifiers, n, name);
    auto* body = ast::makeNode<CallbackMemberNode>(name, ast::makeNode<CallbackNode>(std::move(fn)));
    m->initMemberNode(body);
    // Lets a test keep the body node and later ask its calls() how often the property was
    // computed.
    if (node) *node = body;
    return m;
  }
  // Has no body node, so there is no run to count, unlike a member from computed().
  Ref<ObjectMember> constant(const char* name, Value v, int32_t modifiers = 0) {
    Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), modifiers, id(name), name);
    m->initConstantValue(std::move(v));
    return m;
  }
  // A property whose value is undefined when read.
  Ref<ObjectMember> undefinedProperty(const char* name) {
    // The callback captures the identifier rather than `name`, so it does not depend on the
    // caller's characters when it runs later.
    const Identifier* n = id(name);
    return computed(name, [n](VmFrame& f) -> Value {
      throw VmExceptionBuilder().undefinedPropertyValue(n, f.receiver()).build();
    });
  }

  // A null parent means the prototype of the Dynamic class. `length` is passed on as given and not
  // derived from `members`: a caller that adds two elements has to pass 2 itself.
  Ref<VmDynamic> dynamic(VmObject* parent, std::initializer_list<std::pair<MemberKey, Ref<ObjectMember>>> members,
                         int32_t length = 0) {
    Ref<MemberMap> map = MemberMap::create();
    for (const auto& [k, m] : members) map->put(k, m);
    return VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(parent ? parent : dynamicClass->prototype()), map,
                             length);
  }
  // The object's class is `c` even when another parent is given; without one, the parent is the
  // prototype of `c`.
  Ref<VmTyped> instance(VmClass* c, std::initializer_list<std::pair<MemberKey, Ref<ObjectMember>>> members,
                        VmTyped* parent = nullptr) {
    Ref<MemberMap> map = MemberMap::create();
    for (const auto& [k, m] : members) map->put(k, m);
    return VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(parent ? parent : c->prototype()), Ref<VmClass>(c),
                           map);
  }
  // Declares a property on `c` (typed when `typeCheck` is given), with `init` as its default.
  Ref<ClassProperty> declare(VmClass* c, const char* name, int32_t modifiers, ast::VylRootNode* typeCheck = nullptr,
                             Value init = Value()) {
    const Identifier* n = VmModifier::isLocal(modifiers) ? Identifier::property(utf8ToUtf16(name), true) : id(name);
    Ref<ObjectMember> initializer = ObjectMember::create(SourceSection(), SourceSection(), modifiers, n, name);
    // Tests presence, not null: leaving out `init` passes an absent Value, which selects the body
    // that throws.
    if (init.isPresent()) {
      initializer->initConstantValue(init);
    } else {
      // Throws when the default is read, not when it is declared, so a test can declare a property
      // without a value and define it in an instance.
      initializer->initMemberNode(ast::makeNode<CallbackMemberNode>(name, ast::makeNode<CallbackNode>([n](VmFrame& f) -> Value {
        throw VmExceptionBuilder().undefinedPropertyValue(n, f.receiver()).build();
      })));
    }
    // The property is owned by the prototype of `c`; a null typeCheck leaves it untyped.
    Ref<ClassProperty> p = ClassProperty::create(SourceSection(), SourceSection(), modifiers, n, name, {}, {},
                                                 Ref<VmTyped>(c->prototype()), typeCheck, initializer);
    c->addProperty(p);
    return p;
  }

  Value read(VmObjectLike* o, const char* name) { return VmUtils::readMember(o, MemberKey(id(name))); }

  Ref<VmClass> anyClass, typedClass, dynamicClass, listingClass, mappingClass;

 private:
  // The order of these four matters: enter_ is built from context_ and baseScope_ from base_, and
  // destruction in reverse ends each scope before the object it refers to.
  VmContext context_;
  VmContext::Enter enter_;
  BaseModule base_;
  BaseModule::Scope baseScope_;
};

}  // namespace vyl::core::testing
