// Running one external member's node directly: the registry builds its body over a receiver and
// frame-slot arguments, exactly as for a member of a standard module, and the test supplies the
// receiver and the argument values (until type checks let modules call them end to end).
#pragma once

#include "../builder/eval_fixture.h"
#include "core/ast/vyl_root_node.h"
#include "core/stdlib/registry/external_member_registry.h"

namespace vyl::core::stdlibtest {

using namespace vyl::core::runtime;
using buildertest::messageOf;
using buildertest::render;
using stdlib::registry::MemberKind;

class MemberTest : public buildertest::EvalTest {
 protected:
  MemberTest() { loader_.load("vyl:base"); }

  // The module object of a standard module (the receiver of its module-level members).
  Value module(const std::string& name) { return Value::ofHeap(loader_.load("vyl:" + name)); }

  // Calls the member `key` (such as "vyl.base#IntSeq.map") of kind `kind` on `receiver`.
  Value call(const std::string& key, MemberKind kind, Value receiver, std::vector<Value> args = {}) {
    std::string moduleName = key.substr(4, key.find('#') - 4);
    auto registry = stdlib::registry::MemberRegistryFactory::getByName(moduleName);
    ast::FrameDescriptor descriptor;
    for (size_t i = 0; i < args.size(); ++i) descriptor.addSlot(nullptr);
    ast::ExpressionNode* body =
        kind == stdlib::registry::kProperty
            ? registry->getPropertyBody(key, SourceSection::unavailable())
            : registry->getFunctionBody(key, SourceSection::unavailable(), static_cast<int32_t>(args.size()));
    auto* root = ast::makeNode<ast::SimpleRootNode>(descriptor, SourceSection::unavailable(), key, body);
    const Value frameArgs[] = {receiver, receiver};
    Ref<ast::VmFrame> frame = ast::VmFrame::create(descriptor, frameArgs, 2);
    for (size_t i = 0; i < args.size(); ++i) frame->slot(static_cast<uint32_t>(i)) = args[i];
    return root->execute(*frame);
  }
  // The same, rendered, or "error: <message>" for an evaluation error.
  std::string show(const std::string& key, MemberKind kind, Value receiver, std::vector<Value> args = {}) {
    try {
      return render(call(key, kind, std::move(receiver), std::move(args)));
    } catch (const VmException& e) {
      lastError = e;
      return "error: " + messageOf(e);
    }
  }
  // A value computed by a module text (functions, objects), read from its property `x`.
  Value valueOf(const std::string& text) {
    std::string uri = addModule("v" + std::to_string(++counter_), "x = " + text + "\n");
    return VmUtils::readMember(loader_.load(uri), MemberKey(Identifier::get(std::string_view("x"))));
  }
  static Value str(const char* s) { return Value::ofString(VmString::fromUtf8(s)); }
};

}  // namespace vyl::core::stdlibtest
