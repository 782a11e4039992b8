// Joining the parts of interpolated strings.
#include "core/ast/expression/literal/scalar_literal_nodes.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/ast/internal/to_string_node.h"
#include "core/util/float_text.h"

namespace vyl::core::ast::expression::literal {

InterpolatedStringLiteralNode::InterpolatedStringLiteralNode(SourceSection section, std::vector<ExpressionNode*> parts)
    : ExpressionNode(std::move(section)), parts_(std::move(parts)) {
  texts_.reserve(parts_.size());
  for (ExpressionNode* p : parts_) {
    adopt(p);
    texts_.push_back(dynamic_cast<internal::ToStringNode*>(p));
  }
}

// The parts' values are held until the result is made from them in one allocation; a few
// parts, the usual case, are held on the stack. An Int or Float part is formatted into a
// buffer of its own and copied into the result, without a string between.
Value InterpolatedStringLiteralNode::executeGeneric(VmFrame& frame) {
  if (parts_.empty()) return runtime::makeString(u"");
  constexpr size_t INLINE_PARTS = 8;
  using Part = runtime::VmString::Part;
  using Digits = std::array<char, std::max(util::kIntTextCapacity, util::kFloatTextCapacity)>;
  const size_t count = parts_.size();
  Value inlineValues[INLINE_PARTS];
  Part inlineParts[INLINE_PARTS];
  Digits inlineDigits[INLINE_PARTS];
  std::vector<Value> heapValues;
  std::vector<Part> heapParts;
  std::vector<Digits> heapDigits;
  Value* values = inlineValues;
  Part* textParts = inlineParts;
  Digits* digits = inlineDigits;
  if (count > INLINE_PARTS) {
    heapValues.resize(count);
    heapParts.resize(count);
    heapDigits.resize(count);
    values = heapValues.data();
    textParts = heapParts.data();
    digits = heapDigits.data();
  }
  for (size_t i = 0; i < count; ++i) {
    internal::ToStringNode* text = texts_[i];
    if (text && parts_[i] == text) {
      values[i] = text->executeTextOrNumber(frame);
      if (values[i].isInt()) {
        textParts[i] =
            Part{nullptr, std::string_view(digits[i].data(), util::formatInt(values[i].asInt(), digits[i].data()))};
        continue;
      }
      if (values[i].isFloat()) {
        textParts[i] =
            Part{nullptr, std::string_view(digits[i].data(), util::formatFloat(values[i].asFloat(), digits[i].data()))};
        continue;
      }
    } else {
      values[i] = parts_[i]->executeGeneric(frame);
    }
    if (!values[i].isString()) throw exceptionBuilder().bug("String part did not evaluate to a String.").build();
    textParts[i] = Part{values[i].asString(), {}};
  }
  return Value::ofString(runtime::VmString::concat(std::span<const Part>(textParts, count)));
}

}  // namespace vyl::core::ast::expression::literal
