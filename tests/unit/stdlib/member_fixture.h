// Running one external member's node directly: the registry builds its body over a receiver and
// frame-slot arguments, exactly as for a member of a standard module, and the test supplies the
// receiver and the argument values (until type checks let modules call them end to end).
#pragma once

#include "../builder/eval_fixture.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"
#include "core/ast/vyl_root_node.h"
#include "core/stdlib/registry/external_member_registry.h"

namespace vyl::core::stdlibtest {

using namespace vyl::core::runtime;
using buildertest::messageOf;
using buildertest::render;
using stdlib::registry::MemberKind;

// The fixture's text form, with pairs, maps, sets and bytes spelled out.
inline std::string describe(const Value& v) {
  if (auto* p = v.dyn<VmPair>()) return "Pair(" + describe(p->getFirst()) + ", " + describe(p->getSecond()) + ")";
  if (auto* m = v.dyn<VmMap>()) {
    std::string out = "Map(";
    bool first = true;
    m->forEach([&](const Value& k, const Value& x) {
      out += (first ? "" : ", ") + describe(k) + ": " + describe(x);
      first = false;
    });
    return out + ")";
  }
  if (auto* list = v.dyn<VmList>()) {
    std::string out = "List(";
    for (int64_t i = 0; i <= list->getLastIndex(); ++i) out += (i ? ", " : "") + describe(list->get(i));
    return out + ")";
  }
  if (auto* set = v.dyn<VmSet>()) return "Set" + describe(Value::ofHeap(set->toList().get())).substr(4);
  if (auto* b = v.dyn<VmBytes>()) return "Bytes(" + render(Value::ofHeap(b->toList())).substr(5);
  return render(v);
}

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

  struct Case {
    const char* key;  // "List.filter": the member of `vyl:base`
    MemberKind kind;
    const char* receiver;  // module text of the receiver
    std::vector<Value> args;
    std::string expected;  // `describe` of the result, or "error: <message>"
  };
  // The same with receivers given as values, the keys prefixed with "vyl.base#" and `prefix`.
  struct ValueCase {
    const char* member;
    MemberKind kind;
    Value receiver;
    std::vector<Value> args;
    std::string expected;  // `show` of the result
  };
  void expectValueCases(const std::string& prefix, const std::vector<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
      EXPECT_EQ(show("vyl.base#" + prefix + c.member, c.kind, c.receiver, c.args), c.expected)
          << c.member << " on " << render(c.receiver);
    }
  }
  void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      std::string got;
      try {
        got = describe(call(std::string("vyl.base#") + c.key, c.kind, valueOf(c.receiver), c.args));
      } catch (const VmException& e) {
        got = "error: " + messageOf(e);
      }
      EXPECT_EQ(got, c.expected) << c.key << " on " << c.receiver;
    }
  }
};

}  // namespace vyl::core::stdlibtest
