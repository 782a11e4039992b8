// `read(uri)`, `read?(uri)` and `read*(pattern)`: resources read at run time.
#pragma once

#include <string>
#include <unordered_map>

#include "core/ast/expression/unary/unary_expression_node.h"
#include "core/runtime/vm_listing_or_mapping.h"

namespace vyl::core::ast::member {
class SharedMemberNode;
}

namespace vyl::core::ast::expression::unary {

class AbstractReadNode : public UnaryExpressionNode {
 public:
  AbstractReadNode(SourceSection section, std::string currentModuleUri, ExpressionNode* operandNode)
      : UnaryExpressionNode(std::move(section), operandNode), currentModuleUri_(std::move(currentModuleUri)) {}

  Value executeGeneric(VmFrame& frame) override;
  const std::string& currentModuleUri() const { return currentModuleUri_; }

 protected:
  virtual Value read(const std::u16string& uriText) = 0;
  // The absolute URI of a resource written as `text` in the current module.
  std::string resolveResource(const std::u16string& text) const;
  // The value read, or absent when the reader has no such resource.
  Value doRead(const std::u16string& text) const;

  std::string currentModuleUri_;
};

class ReadNode final : public AbstractReadNode {
 public:
  using AbstractReadNode::AbstractReadNode;
  const char* getShortName() const override { return "read"; }

 protected:
  Value read(const std::u16string& uriText) override;
};

class ReadOrNullNode final : public AbstractReadNode {
 public:
  using AbstractReadNode::AbstractReadNode;
  const char* getShortName() const override { return "read?"; }

 protected:
  Value read(const std::u16string& uriText) override;
};

// One mapping per distinct pattern string, each entry read when it is first read.
class ReadGlobNode final : public AbstractReadNode {
 public:
  using AbstractReadNode::AbstractReadNode;
  const char* getShortName() const override { return "read*"; }
  ast::member::SharedMemberNode* getMemberNode();

 protected:
  Value read(const std::u16string& pattern) override;

 private:
  std::unordered_map<std::u16string, runtime::Ref<runtime::VmMapping>> cachedResults_;
  ast::member::SharedMemberNode* memberNode_ = nullptr;
};

// The body of each entry of a `read*` result.
class ReadGlobMemberBodyNode final : public ExpressionNode {
 public:
  using ExpressionNode::ExpressionNode;
  Value executeGeneric(VmFrame& frame) override;
};

// Whether a URI text starts with a scheme ("file:", "env:", ...).
bool hasUriScheme(std::string_view uri);

}  // namespace vyl::core::ast::expression::unary
