// A fixture for node tests: an entered context, a small native base module, a source to cut
// sections from, and helpers that build member definitions and node trees by hand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ast/member/class_member.h"
#include "core/ast/member/function_nodes.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/object_member.h"
#include "core/ast/type/type_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::nodetest {

using namespace vyl::core::runtime;
using ast::ExpressionNode;
using ast::FrameDescriptor;
using ast::makeNode;
using ast::VmFrame;
using ast::member::ObjectMember;
using ast::member::VmModifier;

// Supplies the shared setup for node tests: a base module filled with stub classes, and helpers
// that make members, functions and frames without a parser. The test nodes take their behaviour
// from lambdas and count their runs, so a test can check what was evaluated and how often. The
// NodeTest constructor builds the classes once the context is entered and the base module is in
// scope, and the destructor releases them before it closes the context. The helpers for members
// and functions wrap a body in the matching root node, so calls and member reads can be run
// directly.
inline const Identifier* id(const char* name) { return Identifier::get(std::string_view(name)); }
inline Value str(const char* s) { return makeStringUtf8(s); }

// An expression that runs a C++ function and counts its runs.
class LambdaNode final : public ExpressionNode {
 public:
  explicit LambdaNode(std::function<Value(VmFrame&)> fn, SourceSection section = SourceSection())
      : ExpressionNode(std::move(section)), fn_(std::move(fn)) {}
  Value executeGeneric(VmFrame& frame) override {
    // Counted before the function runs, so an evaluation that throws is included.
    ++runs;
    return fn_(frame);
  }
  int runs = 0;

 private:
  std::function<Value(VmFrame&)> fn_;
};

// A type that accepts what `accepts` answers true for, and records the values it checked.
class TestType final : public ast::type::TypeNode {
 public:
  // Carries only the expected type's name. The full error is built when toVmException is called,
  // usually after the signal has left the type node.
  struct Mismatch final : ast::type::VmTypeMismatchException {
    std::string expected;
    VmException toVmException() const override {
      return VmExceptionBuilder().evalError("typeMismatch", {MessageArgument(expected)}).build();
    }
  };
  TestType(std::string name, std::function<bool(const Value&)> accepts, SourceSection section = SourceSection())
      : TypeNode(std::move(section)), name_(std::move(name)), accepts_(std::move(accepts)) {}
  Value execute(VmFrame&, const Value& value) override {
    // Recorded before the test, so rejected values appear as well. An empty list therefore proves
    // that the type was never asked.
    checked.push_back(value);
    if (!accepts_(value)) {
      Mismatch m;
      m.expected = name_;
      throw m;
    }
    return value;
  }
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override {
    ++defaultsMade;
    // Returns an absent Value unless the test set a default, so absence stands for a type without
    // one. The counter goes up in both cases.
    return defaultValue.isPresent() ? defaultValue : Value();
  }
  bool isFinalType() const override { return isFinal; }
  VmClass* getVmClass() const override { return clazz; }

  std::vector<Value> checked;
  Value defaultValue;
  int defaultsMade = 0;
  // The public fields below are knobs for the test. A type is final and has no class unless the
  // test says otherwise.
  bool isFinal = true;
  VmClass* clazz = nullptr;

 private:
  std::string name_;
  std::function<bool(const Value&)> accepts_;
};

// An annotation that resolves to a fixed type node, or fails while `fails` is set.
class TestUnresolvedType final : public ast::type::UnresolvedTypeNode {
 public:
  explicit TestUnresolvedType(ast::type::TypeNode* type) : type_(type) {}
  ast::type::TypeNode* execute(VmFrame&) override {
    // Counts failed attempts too: one failure followed by one success gives 2. Tests use this to
    // tell a retry from a stored result.
    ++resolutions;
    if (fails) throw VmExceptionBuilder().evalError("cannotFindType").build();
    return type_;
  }
  int resolutions = 0;
  bool fails = false;

 private:
  ast::type::TypeNode* type_;
};

class NodeTest : public ::testing::Test {
 protected:
  // The initialisers run in the order the members are declared, not as listed here. The context is
  // entered, then the module is built, and only then is it put in scope, all before the body makes
  // any class.
  NodeTest() : enter_(context_), baseScope_(&base_) {
    // The text is only blanks. Sections are told apart by their offsets, which should stay below
    // 4000 to lie within the source.
    source = makeRef<Source>("test.vyl", "file:///test.vyl", std::u16string(4000, u' '));
    // Must come first, because every other class here takes it as its superclass, directly or
    // through Typed.
    anyClass = makeClass("Any", nullptr, VmModifier::ABSTRACT);
    typedClass = makeClass("Typed", anyClass.get(), VmModifier::OPEN);
    dynamicClass = makeClass("Dynamic", anyClass.get(), VmModifier::OPEN);
    listingClass = makeClass("Listing", anyClass.get(), 0);
    mappingClass = makeClass("Mapping", anyClass.get(), 0);
    using Id = BaseModule::ClassId;
    base_.setClass(Id::Any, anyClass);
    base_.setClass(Id::Typed, typedClass);
    base_.setClass(Id::Dynamic, dynamicClass);
    base_.setClass(Id::Listing, listingClass);
    base_.setClass(Id::Mapping, mappingClass);
    for (auto [cid, name] : {std::pair{Id::Boolean, "Boolean"}, {Id::String, "String"}, {Id::Int, "Int"},
                             {Id::Float, "Float"}, {Id::Null, "Null"}, {Id::Collection, "Collection"},
                             {Id::Map, "Map"}, {Id::Pair, "Pair"}, {Id::Annotation, "Annotation"},
                             {Id::Deprecated, "Deprecated"}}) {
      // These classes have no field in the fixture. Tests reach them through baseClass.
      base_.setClass(cid, makeClass(name, anyClass.get(), VmModifier::EXTERNAL));
    }
    for (int i = 0; i <= 5; ++i) {
      std::string name = "Function" + std::to_string(i);
      // Relies on the ids Function0 to Function5 being consecutive: i = 3 gives the id three after
      // Function0, paired with the name "Function3".
      base_.setClass(static_cast<Id>(static_cast<int>(Id::Function0) + i), makeClass(name.c_str(), anyClass.get(), 0));
    }
  }
  ~NodeTest() override {
    // Clears the module's references first, then the fixture's own, so the classes are given up
    // while the context is still open. The scope and the entered context are members and end only
    // after this body.
    base_.clear();
    anyClass.reset();
    typedClass.reset();
    dynamicClass.reset();
    listingClass.reset();
    mappingClass.reset();
    context_.close();
  }

  VmClass* baseClass(BaseModule::ClassId cid) { return base_.getClass(cid); }

  // A section of the test source: offsets stand for distinct places.
  SourceSection at(int32_t offset, int32_t length = 1) { return SourceSection(source.get(), offset, length); }

  Ref<VmClass> makeClass(const char* name, VmClass* superclass, int32_t modifiers,
                         const char* moduleName = "vyl.base", const char* moduleUri = "vyl:base") {
    Ref<VmTyped> prototype = VmTyped::create(VmFrame::createEmpty(), nullptr, nullptr, MemberMap::create());
    Ref<VmClass> c = VmClass::create(SourceSection(), SourceSection(), {}, {}, modifiers,
                                     VClassInfo::get(moduleName, name, moduleUri), {}, prototype);
    // Only Any is made without a superclass. The supertype is set before the class is marked as
    // initialised.
    if (superclass) c->initSupertype(nullptr, Ref<VmClass>(superclass));
    c->setInitialized();
    return c;
  }

  // Declares a property on `c`; `typeCheck` is its declared type's check (or null).
  Ref<ast::member::ClassProperty> declare(VmClass* c, const char* name, int32_t modifiers,
                                          ast::VylRootNode* typeCheck = nullptr, Value init = Value::null()) {
    // The initial value is stored as a constant member with the same name and modifiers as the
    // property. Without an explicit value it is null, not absent.
    Ref<ObjectMember> initializer = ObjectMember::create(SourceSection(), SourceSection(), modifiers, id(name), name);
    initializer->initConstantValue(std::move(init));
    auto p = ast::member::ClassProperty::create(SourceSection(), SourceSection(), modifiers, id(name), name, {}, {},
                                                Ref<VmTyped>(c->prototype()), typeCheck, initializer);
    c->addProperty(p);
    return p;
  }

  // An object member whose body is `body`, under a root of `Body`'s kind.
  template <class Body = ast::member::UntypedObjectMemberNode>
  Ref<ObjectMember> member(const Identifier* name, ExpressionNode* body, int32_t modifiers = 0,
                           SourceSection header = SourceSection(), SourceSection section = SourceSection()) {
    Ref<ObjectMember> m = ObjectMember::create(section, header, modifiers, name, name ? name->toString() : "entry");
    // The body's root node refers to the member and the member refers to the root, so the member
    // is created first and linked afterwards.
    m->initMemberNode(makeNode<Body>(FrameDescriptor(), m, body));
    return m;
  }
  Ref<ObjectMember> constantMember(const Identifier* name, Value v, int32_t modifiers = 0,
                                   SourceSection header = SourceSection()) {
    // The header is used for both sections, and a member without a name is labelled "entry".
    Ref<ObjectMember> m = ObjectMember::create(header, header, modifiers, name, name ? name->toString() : "entry");
    m->initConstantValue(std::move(v));
    return m;
  }

  // A function value over a `FunctionNode` of the given parameters and body.
  Ref<VmFunction> function(int32_t paramCount, ExpressionNode* body, Value thisValue = Value::null(),
                           std::vector<ast::type::TypeNode*> types = {}, SourceSection header = SourceSection()) {
    FrameDescriptor d;
    for (int32_t i = 0; i < paramCount; ++i) d.addSlot(id(("p" + std::to_string(i)).c_str()));
    while (static_cast<int32_t>(types.size()) < paramCount) types.push_back(makeNode<ast::type::UnknownTypeNode>());
    // Each type node writes the value it accepted to its own slot, so one node must not serve two
    // parameters. With one type for two parameters, the list is first filled up with an unknown
    // type, and the two then write to slots 0 and 1.
    for (int32_t i = 0; i < paramCount; ++i) types[i]->initWriteSlotNode(i);
    auto* root = makeNode<ast::member::FunctionNode>(d, ast::member::Lambda::create(header, "lambda"), paramCount,
                                                     types, nullptr, true, body);
    // The enclosing frame is empty, so bodies made here can use their own slots, receiver and
    // owner but no outer variables.
    return VmFunction::create(VmFrame::createEmpty(), std::move(thisValue), paramCount, root);
  }

  // The error that `fn` raises.
  template <class F>
  VmException errorOf(F&& fn) {
    // Only VmException is caught. An UnexpectedResultException or a raw type-mismatch signal is
    // not turned into a result here.
    try {
      fn();
    } catch (const VmException& e) {
      return e;
    }
    // ADD_FAILURE marks the test as failed and carries on. FAIL contains a bare return, which
    // would not compile in a function that returns a value.
    ADD_FAILURE() << "no evaluation error was raised";
    // A placeholder error lets the caller's remaining checks run instead of stopping at this
    // point.
    return VmExceptionBuilder().bug("none").build();
  }

  // A frame of `slots` slots over [receiver, owner].
  Ref<VmFrame> frame(Value receiver = Value(), Value owner = Value(), int slots = 0) {
    FrameDescriptor d;
    // The slots have no names, so nodes must address them by index.
    for (int i = 0; i < slots; ++i) d.addSlot(nullptr);
    Value args[2] = {std::move(receiver), std::move(owner)};
    return VmFrame::create(d, args, 2);
  }

  Value read(VmObjectLike* o, const MemberKey& key) { return VmUtils::readMember(o, key); }

  Ref<Source> source;
  Ref<VmClass> anyClass, typedClass, dynamicClass, listingClass, mappingClass;

 private:
  // The order of these members matters: each scope object refers to the one declared before it and
  // is therefore destroyed before it.
  VmContext context_;
  VmContext::Enter enter_;
  BaseModule base_;
  BaseModule::Scope baseScope_;
};

// A node that yields a fixed value (a parent expression, a key).
inline ExpressionNode* constantNode(Value v, SourceSection section = SourceSection()) {
  return makeNode<ast::ConstantValueNode>(std::move(section), std::move(v));
}

}  // namespace vyl::core::nodetest
