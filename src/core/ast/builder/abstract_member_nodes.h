// The bodies of `abstract` methods and properties: they fail when they are run.
#pragma once

#include <string>

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::builder {

// Serves as the body of an abstract method, so that building the member succeeds and only running
// it throws, with the qualified name as the argument of the error message.
class CannotInvokeAbstractFunctionNode final : public ExpressionNode {
 public:
  CannotInvokeAbstractFunctionNode(SourceSection headerSection, std::string qualifiedName)
      : ExpressionNode(std::move(headerSection)), qualifiedName_(std::move(qualifiedName)) {}
  Value executeGeneric(VmFrame&) override {
    throw exceptionBuilder().evalError("cannotInvokeAbstractMethod", {qualifiedName_}).build();
  }

 private:
  std::string qualifiedName_;
};

// The same arrangement for abstract properties, with its own message key; the header section given
// to the base class locates the node at the declaration.
class CannotInvokeAbstractPropertyNode final : public ExpressionNode {
 public:
  CannotInvokeAbstractPropertyNode(SourceSection headerSection, std::string qualifiedName)
      : ExpressionNode(std::move(headerSection)), qualifiedName_(std::move(qualifiedName)) {}
  Value executeGeneric(VmFrame&) override {
    throw exceptionBuilder().evalError("cannotInvokeAbstractProperty", {qualifiedName_}).build();
  }

 private:
  std::string qualifiedName_;
};

}  // namespace vyl::core::ast::builder
