// A fixture for diagnostics tests: module sources with real text, root nodes that call each
// other through call nodes, nodes that raise errors, and the report renderer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/runtime/stack_trace_renderer.h"
#include "core/runtime/vm_exception_renderer.h"
#include "core/util/ansi_string_builder.h"
#include "../nodes/node_fixture.h"

namespace vyl::core::diagtest {

using namespace vyl::core::runtime;
using ast::ExpressionNode;
using ast::makeNode;
using ast::VmFrame;
using nodetest::id;
using nodetest::str;

// A root node with a name whose body is one expression.
class TestRoot final : public ast::VylRootNode {
 public:
  TestRoot(std::string name, SourceSection section = SourceSection())
      : VylRootNode(std::move(section)), name_(std::move(name)) {}
  void setBody(ExpressionNode* body) { body_ = adopt(body); }
  std::string getName() const override { return name_; }
  Value executeImpl(VmFrame& frame) override { return body_->executeGeneric(frame); }
  VYL_NODE_CHILDREN(body_)

 private:
  std::string name_;
  ExpressionNode* body_ = nullptr;
};

// Calls the next of its targets each time it runs (the last one again once all were called).
class CallNode final : public ExpressionNode {
 public:
  CallNode(SourceSection section, std::vector<ast::VylRootNode*> targets)
      : ExpressionNode(std::move(section)), targets_(std::move(targets)) {}
  Value executeGeneric(VmFrame& frame) override {
    ast::VylRootNode* target = targets_[std::min(next_, targets_.size() - 1)];
    ++next_;
    Value args[2] = {frame.argument(0), frame.argument(1)};
    return ast::callRoot(target, args, 2, this);
  }

 private:
  std::vector<ast::VylRootNode*> targets_;
  size_t next_ = 0;
};

// Raises the error that `make` builds from this node's own builder.
class RaiseNode final : public ExpressionNode {
 public:
  RaiseNode(SourceSection section, std::function<VmException(VmExceptionBuilder)> make)
      : ExpressionNode(std::move(section)), make_(std::move(make)) {}
  Value executeGeneric(VmFrame&) override { throw make_(exceptionBuilder()); }

 private:
  std::function<VmException(VmExceptionBuilder)> make_;
};

class DiagnosticsTest : public nodetest::NodeTest {
 protected:
  // A module source; `text` is UTF-8.
  Ref<Source> module(const std::string& uri, const std::string& text) {
    return makeRef<Source>(uri, uri, utf8ToUtf16(text));
  }
  // The section of the `occurrence`-th appearance of `needle` in the source.
  static SourceSection find(Source* source, const std::string& needle, int occurrence = 0) {
    std::u16string n = utf8ToUtf16(needle);
    size_t at = source->text().find(n);
    for (int i = 0; i < occurrence; ++i) at = source->text().find(n, at + 1);
    EXPECT_NE(at, std::u16string::npos) << needle;
    return SourceSection(source, static_cast<int32_t>(at), static_cast<int32_t>(n.size()));
  }

  // The section at a line and column (both from 1) of the source.
  static SourceSection span(Source* source, int32_t line, int32_t column, int32_t length) {
    return SourceSection(source, source->lineStartOffset(line) + column - 1, length);
  }

  TestRoot* root(const std::string& name) { return makeNode<TestRoot>(name); }
  CallNode* call(SourceSection section, std::vector<ast::VylRootNode*> targets) {
    return makeNode<CallNode>(std::move(section), std::move(targets));
  }
  RaiseNode* raise(SourceSection section, std::function<VmException(VmExceptionBuilder)> make) {
    return makeNode<RaiseNode>(std::move(section), std::move(make));
  }

  // The error that running `root` raises.
  VmException runToError(ast::VylRootNode* root) {
    return errorOf([&] {
      Value args[2];
      root->call(args, 2);
    });
  }

  // The report of `e`, frames passed unchanged.
  static std::string report(const VmException& e, bool color = false, StackFrameTransformer transformer = {}) {
    StackTraceRenderer frames(std::move(transformer));
    return VmExceptionRenderer(&frames, color, true).render(e);
  }
};

}  // namespace vyl::core::diagtest
