// `throw` and `trace`.
#include "core/ast/expression/unary/throw_trace_nodes.h"

#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_value_renderer.h"
#include "core/runtime/vm_value.h"

namespace vyl::core::ast::expression::unary {

using runtime::ModuleLoadingServices;
using runtime::TraceMode;

// Ends an evaluation with a message, or logs a value on its way through. `ThrowNode` accepts only
// a string operand and uses it as the error text. `TraceNode` evaluates its child once, lets
// `doTrace` force, render and log the value, and then returns that same value. The services' trace
// mode selects both the renderer and the layout that `traceMessage` builds.
Value ThrowNode::executeGeneric(VmFrame& frame) {
  Value v = operandNode_->executeGeneric(frame);
  if (v.isString()) throw exceptionBuilder().withMessage(v.asString()->toUtf8()).build();
  fallback(v);
}

// Blank lines inside the text are indented too, and only trailing ones go: "a\n\nb\n" with a
// two-space indent gives "  a\n  \n  b". Text made only of line feeds gives an empty string.
std::string TraceNode::addIndent(const std::string& text, const std::string& indent) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string result;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) result += '\n';
    result += indent;
    result += lines[i];
  }
  return result;
}

// `x` with the value 3 gives "x = 3", followed by a line feed when pretty. In pretty form a side
// with several lines moves to indented lines of its own: the value "a\nb" gives "x =\n  a\n  b\n".
std::string TraceNode::traceMessage(const std::string& lhs, const std::string& rendered, bool pretty) {
  if (!pretty) return lhs + " = " + rendered;
  std::string part1 = lhs.find('\n') != std::string::npos ? "\n" + addIndent(lhs, "  ") + "\n=" : lhs + " =";
  std::string part2 = rendered.find('\n') != std::string::npos ? "\n" + addIndent(rendered, "  ") : " " + rendered;
  return part1 + part2 + "\n";
}

void TraceNode::doTrace(const Value& value) {
  ModuleLoadingServices* services = ModuleLoadingServices::current();
  if (!services) throw exceptionBuilder().bug("`trace` outside an evaluation.").build();
  // Comes before rendering and logging, so an error raised while forcing leaves no trace line.
  runtime::forceValue(value, true);
  const SourceSection& section = valueNode_->getSourceSection();
  std::string lhs = section.isAvailable() ? runtime::utf16ToUtf8(section.characters()) : "<value>";
  bool pretty = services->traceMode() == TraceMode::PRETTY;
  // A compact trace line stays bounded however large the value; a pretty one is never cut.
  static const runtime::VmValueRenderer compact = runtime::VmValueRenderer::singleLine(1'000'000);
  static const runtime::VmValueRenderer full = runtime::VmValueRenderer::multiLine(runtime::VmValueRenderer::kNoLimit);
  std::string message = traceMessage(lhs, (pretty ? full : compact).renderUtf8(value), pretty);
  // An empty `List()`, `Set()` or `Map()` is a shared constant without a place of its own; the
  // line still names where the trace stands.
  const SourceSection& at = section.isAvailable() ? section : getSourceSection();
  StackFrame frame = at.isAvailable() ? runtime::VmUtils::createStackFrame(at, std::nullopt) : StackFrame{};
  services->trace(message, frame);
}

Value TraceNode::executeGeneric(VmFrame& frame) {
  Value v = valueNode_->executeGeneric(frame);
  doTrace(v);
  return v;
}

}  // namespace vyl::core::ast::expression::unary
