// A fixture for type-node tests: an entered context with a hand-built base module (its classes
// and the aliases it declares, with their declaration text), user modules, and helpers that
// build type nodes and read the texts of the mismatches they raise.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ast/member/object_member.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/ast/type/function_type_nodes.h"
#include "core/ast/type/scalar_type_nodes.h"
#include "core/ast/type/trivial_type_nodes.h"
#include "core/ast/type/type_node.h"
#include "core/ast/type/vm_type_mismatch_exception.h"
#include "core/runtime/base_module.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_set.h"
#include "core/util/ansi_string_builder.h"

namespace vyl::core::typetest {

using namespace vyl::core::runtime;
using namespace vyl::core::ast::type;
using ast::ExpressionNode;
using ast::FrameDescriptor;
using ast::makeNode;
using ast::VmFrame;
using ast::member::ObjectMember;
using ast::member::VmModifier;

inline const Identifier* id(const char* name) { return Identifier::get(std::string_view(name)); }
inline Value str(const char* s) { return makeStringUtf8(s); }

// An expression that runs a C++ function.
class LambdaNode final : public ExpressionNode {
 public:
  explicit LambdaNode(std::function<Value(VmFrame&)> fn, SourceSection section = SourceSection())
      : ExpressionNode(std::move(section)), fn_(std::move(fn)) {}
  Value executeGeneric(VmFrame& frame) override {
    ++runs;
    return fn_(frame);
  }
  int runs = 0;

 private:
  std::function<Value(VmFrame&)> fn_;
};

// The `occurrence`-th place in `source` where `what` stands.
SourceSection sectionIn(const Ref<Source>& source, const char* what, int occurrence = 1);

// The base module's declarations whose text errors quote.
inline constexpr char16_t kBaseText[] =
    u"typealias Int8 = Int(isBetween(-128, 127))\n"
    u"typealias Int16 = Int(isBetween(-32768, 32767))\n"
    u"typealias Int32 = Int(isBetween(-2147483648, 2147483647))\n"
    u"typealias UInt8 = Int(isBetween(0, 255))\n"
    u"typealias UInt16 = Int(isBetween(0, 65535))\n"
    u"typealias UInt32 = Int(isBetween(0, 4294967295))\n"
    u"typealias UInt = Int(isPositive)\n"
    u"typealias NonNull = Any(!(this is Null))\n"
    u"typealias Char = String(length == 1)\n"
    u"typealias Mixin<Type> = (Type) -> Type\n";

class TypeTest : public ::testing::Test {
 protected:
  TypeTest();
  ~TypeTest() override;

  // A section of the user source: the `occurrence`-th place where `what` stands.
  SourceSection at(const char* what, int occurrence = 1) { return sectionIn(userSource, what, occurrence); }
  SourceSection inBase(const char* what, int occurrence = 1) { return sectionIn(baseSource, what, occurrence); }

  // A module object named `name` (its class `ModuleClass`, open when `open`), extending `parent`.
  Ref<VmTyped> makeModule(const char* name, const char* uri, bool open = false, VmTyped* parent = nullptr);
  // A class declared in `module` (the base module when null).
  Ref<VmClass> makeClass(const char* name, VmClass* superclass, int32_t modifiers, VmTyped* module = nullptr,
                         std::vector<std::shared_ptr<TypeParameter>> typeParameters = {});
  // An instance of `clazz`.
  Value instance(VmClass* clazz);
  // Declares `value` as a member of `module` with `modifiers` (a class, alias or import).
  void declare(VmTyped* module, const Identifier* name, int32_t modifiers, Value value);
  // A type alias of `module` whose body is `body`.
  Ref<VmTypeAlias> makeAlias(const char* name, TypeNode* body, VmTyped* module,
                             std::vector<std::shared_ptr<TypeParameter>> typeParameters = {});

  VmClass* baseClass(BaseModule::ClassId cid) { return base_.getClass(cid); }
  VmTypeAlias* baseAlias(const char* name);

  // A frame whose owner is `owner` (the user module when absent).
  Ref<VmFrame> frame(VmObjectLike* owner = nullptr, int slots = 0);

  // The mismatch `fn` raises (null, with a failure, when it raises none).
  template <class F>
  std::shared_ptr<const VmTypeMismatchException> mismatchOf(F&& fn) {
    try {
      fn();
    } catch (const VmTypeMismatchException& e) {
      return e.clone();
    }
    ADD_FAILURE() << "no type mismatch was raised";
    return nullptr;
  }
  // The evaluation error `fn` raises.
  template <class F>
  VmException errorOf(F&& fn) {
    try {
      fn();
    } catch (const VmException& e) {
      return e;
    }
    ADD_FAILURE() << "no evaluation error was raised";
    return VmExceptionBuilder().bug("none").build();
  }
  static std::string messageOf(const VmTypeMismatchException& e, bool powerAssertions = false) {
    util::AnsiStringBuilder out(false);
    e.buildMessage(out, "", powerAssertions);
    return out.toString();
  }
  static std::string hintOf(const VmTypeMismatchException& e) {
    util::AnsiStringBuilder out(false);
    e.buildHint(out, "", false);
    return out.toString();
  }
  // The report texts of an evaluation error made from a mismatch.
  static std::string messageOf(const VmException& e) {
    util::AnsiStringBuilder out(false);
    if (e.messageBuilder()) e.messageBuilder()(out, false);
    return out.toString();
  }

  Ref<Source> baseSource, userSource;
  Ref<VmTyped> baseModule, userModule;
  Ref<VmClass> anyClass, typedClass, dynamicClass, listingClass, mappingClass, functionClass, moduleClass;

 private:
  VmContext context_;
  VmContext::Enter enter_;
  BaseModule base_;
  BaseModule::Scope baseScope_;
};

}  // namespace vyl::core::typetest
