// `BytesNodes`: the members of `Bytes`, each reading the receiver's byte array.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/stdlib/external_member_node.h"

namespace vyl::core::runtime {
class VmBytes;
}

namespace vyl::core::stdlib::base {

class BytesNodes {
 public:
  BytesNodes() = delete;

  // A property computed from the receiver's bytes.
  enum class Property { Length, Size, Base64, Hex, Md5, Sha1, Sha256, Sha256Int };
  template <Property kProperty>
  class PropertyNode final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override;
    int64_t executeInt(VmFrame& frame) override;
  };
  using length = PropertyNode<Property::Length>;
  using size = PropertyNode<Property::Size>;
  using base64 = PropertyNode<Property::Base64>;
  using hex = PropertyNode<Property::Hex>;
  using md5 = PropertyNode<Property::Md5>;
  using sha1 = PropertyNode<Property::Sha1>;
  using sha256 = PropertyNode<Property::Sha256>;
  using sha256Int = PropertyNode<Property::Sha256Int>;

  class getOrNull final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  class decodeToString final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  class toList final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  // Strict decoding in "UTF-8", "UTF-16" (a byte-order mark picks the order, big-endian
  // without one) or "ISO-8859-1"; none when the bytes are not valid in the set (or the set is
  // none of these).
  static std::optional<std::u16string> decode(std::span<const uint8_t> bytes, std::string_view charset);
};

}  // namespace vyl::core::stdlib::base
