// Walks of the node tree: the root node that a node belongs to.
#pragma once

#include "core/ast/vyl_root_node.h"

namespace vyl::core::ast::internal {

// The root node above `node` (whose frames the node runs in), or null for a detached node.
inline VylRootNode* enclosingRootNode(const VylNode* node) {
  for (const VylNode* n = node; n; n = n->parent()) {
    if (auto* root = dynamic_cast<const VylRootNode*>(n)) return const_cast<VylRootNode*>(root);
  }
  return nullptr;
}

}  // namespace vyl::core::ast::internal
