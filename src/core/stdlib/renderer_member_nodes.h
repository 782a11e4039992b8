// The nodes of the renderer and parser members (`renderDocument`, `renderValue`, `parse`,
// `parseAll`): each finds its native entry point by its own qualified name on first use and
// keeps it, so a call costs the entry point's work and nothing else.
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib {

struct RendererEntryPoint;
struct ParserEntryPoint;

class RendererMemberNode final : public ExternalMethod1Node {
 public:
  using ExternalMethod1Node::ExternalMethod1Node;
  Value executeGeneric(VmFrame& frame) override;

 private:
  const RendererEntryPoint* entry_ = nullptr;
};

class ParserMemberNode final : public ExternalMethod1Node {
 public:
  using ExternalMethod1Node::ExternalMethod1Node;
  Value executeGeneric(VmFrame& frame) override;

 private:
  const ParserEntryPoint* entry_ = nullptr;
};

}  // namespace vyl::core::stdlib
