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
// postfix `!!` (NON_NULL) and `[` (SUBSCRIPT); none for any other token. Inline, since the
// parser asks it after every operand.
constexpr std::optional<Operator> operatorOfToken(Token token) {
  switch (token) {
    case Token::COALESCE: return Operator::NULL_COALESCE;
    case Token::PIPE: return Operator::PIPE;
    case Token::OR: return Operator::OR;
    case Token::AND: return Operator::AND;
    case Token::EQUAL: return Operator::EQ_EQ;
    case Token::NOT_EQUAL: return Operator::NOT_EQ;
    case Token::IS: return Operator::IS;
    case Token::AS: return Operator::AS;
    case Token::LT: return Operator::LT;
    case Token::GT: return Operator::GT;
    case Token::LTE: return Operator::LTE;
    case Token::GTE: return Operator::GTE;
    case Token::PLUS: return Operator::PLUS;
    case Token::MINUS: return Operator::MINUS;
    case Token::STAR: return Operator::MULT;
    case Token::DIV: return Operator::DIV;
    case Token::INT_DIV: return Operator::INT_DIV;
    case Token::MOD: return Operator::MOD;
    case Token::POW: return Operator::POW;
    case Token::NON_NULL: return Operator::NON_NULL;
    case Token::LBRACK: return Operator::SUBSCRIPT;
    case Token::DOT: return Operator::DOT;
    case Token::QDOT: return Operator::QDOT;
    default: return std::nullopt;
  }
}

// Maps the source text to its operator. Any other text is a programming error and throws
// std::invalid_argument("Unknown operator: " + text).
Operator operatorByName(std::u16string_view text);

}  // namespace vyl::parser
