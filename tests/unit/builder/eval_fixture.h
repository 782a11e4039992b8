// Evaluating module texts end to end through the real builder and nodes, and rendering the
// module's properties (or the error) as plain text for comparison.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ast/member/class_member.h"
#include "core/runtime/error_messages.h"
#include "core/util/ansi_string_builder.h"
#include "../context/evaluation_fixture.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_value.h"

namespace vyl::core::buildertest {

using namespace vyl::core::runtime;

// A plain text of values: enough to compare results, not the language's renderer.
inline std::string render(const Value& v, int depth = 0);

inline std::string renderObject(VmObjectLike* object, int depth) {
  if (depth > 8) return "...";
  std::string out = "{";
  bool first = true;
  auto* o = dynamic_cast<VmObject*>(object);
  if (!o) return "<function>";
  o->forceAndIterateMemberValues([&](const MemberKey& key, ast::member::ObjectMember*, const Value& value) {
    out += first ? " " : "; ";
    first = false;
    if (key.isProperty()) {
      out += key.identifier()->toString() + " = ";
    } else if (!key.isInt() || object->heapKind() != HeapKind::Listing) {
      out += "[" + render(key.value(), depth + 1) + "] = ";
    }
    out += render(value, depth + 1);
    return true;
  });
  return out + (first ? "}" : " }");
}

inline std::string render(const Value& v, int depth) {
  switch (v.tag()) {
    case ValueTag::Absent:
      return "<absent>";
    case ValueTag::Boolean:
      return v.asBoolean() ? "true" : "false";
    case ValueTag::Int:
      return std::to_string(v.asInt());
    case ValueTag::Float:
      return utf16ToUtf8(floatToText(v.asFloat()));
    case ValueTag::Null:
      return "null";
    case ValueTag::String:
      return "\"" + v.asString()->toUtf8() + "\"";
    case ValueTag::Object:
      break;
  }
  if (auto* c = v.dyn<VmClass>()) return "class " + utf16ToUtf8(c->getDisplayName());
  if (auto* list = v.dyn<VmList>()) {
    std::string out = "List(";
    for (int64_t i = 0; i <= list->getLastIndex(); ++i) out += (i ? ", " : "") + render(list->get(i), depth + 1);
    return out + ")";
  }
  if (v.isKind(HeapKind::Duration) || v.isKind(HeapKind::DataSize)) return utf16ToUtf8(valueToString(v));
  if (v.isKind(HeapKind::Function)) return "<function>";
  if (auto* o = asObjectLike(v)) return renderObject(o, depth);
  return "<" + std::to_string(static_cast<int>(v.heap()->heapKind())) + ">";
}

// The message of an evaluation error, formatted as the report shows it.
inline std::string messageOf(const VmException& e) {
  // A failed type check writes its message only when the report is rendered.
  if (e.messageBuilder()) {
    util::AnsiStringBuilder out(false);
    e.messageBuilder()(out, false);
    return out.toString();
  }
  if (!e.isExternalMessage()) return e.message();
  std::vector<MessageArg> args;
  for (const MessageArgument& a : e.messageArguments()) {
    switch (a.kind()) {
      case MessageArgument::Kind::Identifier:
        args.emplace_back(a.identifier()->toString());
        break;
      case MessageArgument::Kind::Text:
        args.emplace_back(a.text());
        break;
      case MessageArgument::Kind::Multiline:
        args.push_back(MessageArg::lines(a.lines()));
        break;
      case MessageArgument::Kind::Value:
      case MessageArgument::Kind::ProgramValue: {
        const Value& v = a.value();
        if (v.isString() && a.kind() == MessageArgument::Kind::Value) {
          args.emplace_back(v.asString()->toUtf8());
        } else if (auto* c = v.dyn<VmClass>()) {
          args.emplace_back(utf16ToUtf8(c->getDisplayName()));
        } else {
          args.emplace_back(render(v));
        }
        break;
      }
    }
  }
  return ErrorMessages::create(e.message(), std::span<const MessageArg>(args));
}

// "line:column" of where an error points, or "-" without a section.
inline std::string locationOf(const VmException& e) {
  const SourceSection& s = e.sourceSection();
  if (!s.isAvailable()) return "-";
  return std::to_string(s.startLine()) + ":" + std::to_string(s.startColumn());
}

class EvalTest : public ::testing::Test {
 protected:
  EvalTest() = default;

  // Registers a module text under `file:///test/NAME.vyl`.
  std::string addModule(const std::string& name, const std::string& text) {
    std::string uri = "file:///test/" + name + ".vyl";
    loader_.addSource(uri, text);
    return uri;
  }

  // "name = value" per property of the module, one per line; or "error: message" for the
  // first failure (of the load, or of a property read).
  std::string eval(const std::string& text, std::string name = "") {
    if (name.empty()) name = "test" + std::to_string(++counter_);
    std::string uri = addModule(name, text);
    lastError.reset();
    try {
      VmTyped* module = loader_.load(uri);
      std::string out;
      for (const auto& entry : module->getVmClass()->getAllProperties()) {
        const Identifier* property = entry.key.identifier();
        if (property->isLocal() || entry.value->isHidden() || entry.value->isLocal()) continue;
        VmClass* owner = entry.value->getOwner()->getVmClass();
        if (owner && owner->getClassInfo().moduleUri() == "vyl:base") continue;  // `output` and the like
        out += property->toString() + " = " + render(VmUtils::readMember(module, MemberKey(property))) + "\n";
      }
      return out;
    } catch (const VmException& e) {
      lastError = e;
      return "error: " + messageOf(e);
    }
  }

  // The value of one expression property `x` of a module of the given text.
  std::string evalProperty(const std::string& text, const std::string& property = "x") {
    std::string uri = addModule("m" + std::to_string(++counter_), text);
    lastError.reset();
    try {
      VmTyped* module = loader_.load(uri);
      return render(VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(property)))));
    } catch (const VmException& e) {
      lastError = e;
      return "error: " + messageOf(e);
    }
  }

  // `eval`, with " @line:column" of an error's location appended.
  std::string evalAt(const std::string& text) {
    std::string out = eval(text);
    if (lastError) out += " @" + locationOf(*lastError);
    return out;
  }

  struct Case {
    const char* source;
    const char* expected;
  };
  // Evaluates each case in a module of its own and compares with `evalAt`.
  void expectAll(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(evalAt(c.source), c.expected) << "for the module:\n" << c.source;
  }

  contexttest::EvaluationContext loader_;
  std::optional<VmException> lastError;
  std::vector<std::string>& log = loader_.logger->lines;  // "TRACE: message", "WARN: message"
  int counter_ = 0;
};

}  // namespace vyl::core::buildertest
