// `TestNodes`: `catch` and `catchOrNull` of `vyl:test`, which apply a function and answer the
// one-line message of the evaluation error it raises.
#pragma once

#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/runtime/vm_exception.h"
#include "core/stdlib/member_node_templates.h"

namespace vyl::core::stdlib::test {

namespace test_members {
using M1F0 = Method1Base<ast::lambda::ApplyVmFunction0Node>;
Value catchMethod(M1F0&, const Value&, const Value&);
Value catchOrNull(M1F0&, const Value&, const Value&);
}  // namespace test_members

struct TestNodes {
  TestNodes() = delete;
  using catchMethod = Method1<&test_members::catchMethod, ast::lambda::ApplyVmFunction0Node>;
  using catchOrNull = Method1<&test_members::catchOrNull, ast::lambda::ApplyVmFunction0Node>;
  // The report without its heading, its lines joined by single spaces, trimmed.
  static std::string render(const runtime::VmException& exception);
};

}  // namespace vyl::core::stdlib::test
