// `RegexNodes`: the members of `Regex`; `RegexMatchFactory`: the `RegexMatch` objects made
// from one match (positions in UTF-16 code units of the input).
#pragma once

#include <unicode/regex.h>

#include <vector>

#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::base {

// One successful match, kept after the search moves on: the input and the start and end of
// group 0 and of each capturing group (start -1 for a group that took no part).
class MatchSnapshot final : public runtime::HeapObject {
 public:
  MatchSnapshot(Ref<runtime::VmString> input, std::vector<int32_t> bounds)
      : HeapObject(runtime::HeapKind::Internal), input_(std::move(input)), bounds_(std::move(bounds)) {}
  // Of the matcher's current match.
  static Ref<MatchSnapshot> of(const icu::RegexMatcher& matcher, Ref<runtime::VmString> input);

  int32_t groupCount() const { return static_cast<int32_t>(bounds_.size() / 2) - 1; }
  int32_t start(int32_t group) const { return bounds_[2 * group]; }
  int32_t end(int32_t group) const { return bounds_[2 * group + 1]; }
  runtime::VmString* input() const { return input_.get(); }

 private:
  Ref<runtime::VmString> input_;
  std::vector<int32_t> bounds_;
};

class RegexMatchFactory {
 public:
  RegexMatchFactory() = delete;
  // A `RegexMatch` of the whole match (`group` -1) or of one group.
  static Ref<runtime::VmTyped> create(Ref<MatchSnapshot> snapshot, int32_t group);
};

class RegexNodes {
 public:
  RegexNodes() = delete;

  class pattern final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override;
  };

  class groupCount final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override { return Value::ofInt(executeInt(frame)); }
    int64_t executeInt(VmFrame& frame) override;
  };

  class findMatchesIn final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  class matchEntire final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::base
