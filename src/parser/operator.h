// Binary and postfix operators with their precedence and associativity.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "parser/token.h"

namespace vyl::parser {

enum class Operator : uint8_t {
  NULL_COALESCE, PIPE, OR, AND, EQ_EQ, NOT_EQ, IS, AS, LT, GT, LTE, GTE,
  PLUS, MINUS, MULT, DIV, INT_DIV, MOD, POW, NON_NULL, SUBSCRIPT, DOT, QDOT,
};

inline constexpr int kOperatorCount = 23;

// Larger binds tighter.
int32_t operatorPrec(Operator op);
bool operatorIsLeftAssoc(Operator op);

// The operator's source text ("??", "|>", "[" for SUBSCRIPT).
std::u16string_view operatorText(Operator op);

// The constant's name ("NULL_COALESCE"), for text forms.
std::string_view operatorName(Operator op);

// The operator that `token` stands for after an operand: every binary operator, and the
// postfix `!!` (NON_NULL) and `[` (SUBSCRIPT); none for any other token.
std::optional<Operator> operatorOfToken(Token token);

// Maps the source text to its operator. Any other text is a programming error and throws
// std::invalid_argument("Unknown operator: " + text).
Operator operatorByName(std::u16string_view text);

}  // namespace vyl::parser
