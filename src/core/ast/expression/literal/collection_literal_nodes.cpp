// Collection literals.
#include "core/ast/expression/literal/collection_literal_nodes.h"

#include "core/ast/internal/node_tree.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::literal {

namespace {
// Evaluates list, set, map and byte literals argument by argument. Constructors keep the argument
// nodes and adopt them as children, and each evaluation fills a new builder or buffer, so
// evaluations share no partial result. The one thing carried from one evaluation to the next is
// the byte literal's element type node.
void adoptAll(VylNode& parent, const std::vector<ExpressionNode*>& nodes) {
  for (ExpressionNode* n : nodes) parent.adopt(n);
}
}  // namespace

ListLiteralNode::ListLiteralNode(SourceSection section, std::vector<ExpressionNode*> elements)
    : ExpressionNode(std::move(section)), elements_(std::move(elements)) {
  adoptAll(*this, elements_);
}

Value ListLiteralNode::executeGeneric(VmFrame& frame) {
  runtime::VmList::Builder builder;
  for (ExpressionNode* e : elements_) builder.add(e->executeGeneric(frame));
  return Value::of(builder.buildList());
}

SetLiteralNode::SetLiteralNode(SourceSection section, std::vector<ExpressionNode*> elements)
    : ExpressionNode(std::move(section)), elements_(std::move(elements)) {
  adoptAll(*this, elements_);
}

Value SetLiteralNode::executeGeneric(VmFrame& frame) {
  runtime::VmSet::Builder builder;
  for (ExpressionNode* e : elements_) builder.add(e->executeGeneric(frame));
  return Value::of(builder.buildSet());
}

MapLiteralNode::MapLiteralNode(SourceSection section, std::vector<ExpressionNode*> keysAndValues)
    : ExpressionNode(std::move(section)), keysAndValues_(std::move(keysAndValues)) {
  adoptAll(*this, keysAndValues_);
}

Value MapLiteralNode::executeGeneric(VmFrame& frame) {
  runtime::VmMap::Builder builder;
  // Takes the nodes in pairs: four nodes give i = 0 and i = 2. Testing i + 1 against the size,
  // instead of i against size() - 1, keeps an empty literal from wrapping round in unsigned
  // arithmetic.
  for (size_t i = 0; i + 1 < keysAndValues_.size(); i += 2) {
    // Two statements fix the order, key before value; as arguments of a single call, C++ would
    // leave the order open.
    Value key = keysAndValues_[i]->executeGeneric(frame);
    Value value = keysAndValues_[i + 1]->executeGeneric(frame);
    builder.add(std::move(key), std::move(value));
  }
  return Value::of(builder.build());
}

BytesLiteralNode::BytesLiteralNode(SourceSection section, std::vector<ExpressionNode*> elements)
    : ExpressionNode(std::move(section)), elements_(std::move(elements)) {
  adoptAll(*this, elements_);
}

Value BytesLiteralNode::executeGeneric(VmFrame& frame) {
  if (!typeNode_) typeNode_ = adopt(type::createUInt8TypeAliasTypeNode());
  std::vector<uint8_t> bytes(elements_.size());
  for (size_t i = 0; i < elements_.size(); ++i) {
    try {
      Value checked = typeNode_->execute(frame, elements_[i]->executeGeneric(frame));
      // The type check has already limited the value to 0 through 255, so the mask changes
      // nothing: 200 stays 200.
      bytes[i] = static_cast<uint8_t>(checked.asInt() & 0xFF);
    } catch (type::VmTypeMismatchException& mismatch) {
      // The report shows where the offending argument stands.
      if (VylRootNode* root = internal::enclosingRootNode(this)) {
        mismatch.putInsertedStackFrame(root, runtime::VmUtils::createStackFrame(elements_[i]->getSourceSection(),
                                                                                root->getName()));
      }
      // Converted only after the extra frame has been put in, so that the resulting error carries
      // it.
      throw mismatch.toVmException();
    }
  }
  return Value::of(runtime::VmBytes::create(std::move(bytes)));
}

}  // namespace vyl::core::ast::expression::literal
