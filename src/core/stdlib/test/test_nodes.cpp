// `catch` and `catchOrNull` of `vyl:test`.
#include "core/stdlib/test/test_nodes.h"

#include "core/runtime/vm_exception_renderer.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_typed.h"
#include "core/stdlib/base/string_support.h"

namespace vyl::core::stdlib::test {

using runtime::VmException;
using runtime::VmFunction;

std::string TestNodes::render(const VmException& exception) {
  // No colour and no stack trace: only the heading, the message, the cause and the values.
  static const runtime::VmExceptionRenderer renderer(nullptr, false, false);
  std::string text = renderer.render(exception);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      if (i < text.size() || start < i) lines.push_back(text.substr(start, i - start));
      if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  std::string joined;
  for (size_t i = 1; i < lines.size(); ++i) joined += (i > 1 ? " " : "") + lines[i];
  // Trimmed of white space other than the no-break spaces: the String trim set.
  Ref<runtime::VmString> units = runtime::VmString::fromUtf8(joined);
  return runtime::utf16ToUtf8(base::trimmed(units->view()));
}

namespace test_members {

namespace {
// The message of the error `fun` raises, or nothing when it returns.
std::optional<std::string> messageOfCall(M1F0& node, const Value& r, const Value& fun) {
  auto* f = fun.dyn<VmFunction>();
  if (!r.dyn<runtime::VmTyped>() || !f) node.fallback(r, fun);
  try {
    node.inner1()->execute(f);
  } catch (const VmException& e) {
    return TestNodes::render(e);
  }
  return std::nullopt;
}
}  // namespace

Value catchMethod(M1F0& node, const Value& r, const Value& fun) {
  auto message = messageOfCall(node, r, fun);
  if (!message) throw node.exceptionBuilder().evalError("expectedAnException").build();
  return runtime::makeStringUtf8(*message);
}

Value catchOrNull(M1F0& node, const Value& r, const Value& fun) {
  auto message = messageOfCall(node, r, fun);
  return message ? runtime::makeStringUtf8(*message) : Value::null();
}

}  // namespace test_members
}  // namespace vyl::core::stdlib::test
