// The operator table.
#include "parser/operator.h"

#include <stdexcept>

#include "parser/source_text.h"

namespace vyl::parser {

namespace {

// One row of the table. A larger `prec` binds tighter, and `isLeftAssoc` settles how operators of
// equal precedence group.
struct OperatorInfo {
  std::u16string_view text;
  std::string_view name;
  int32_t prec;
  bool isLeftAssoc;
};

// Rows must stand in the order of the Operator enum, because its value is the index: MULT is 14
// and finds `*`. The array size rejects a surplus row, but a missing one would leave an empty
// entry at the end.
constexpr OperatorInfo kOperators[kOperatorCount] = {
    {u"??", "NULL_COALESCE", 1, false}, {u"|>", "PIPE", 2, true},   {u"||", "OR", 3, true},
    {u"&&", "AND", 4, true},            {u"==", "EQ_EQ", 5, true},  {u"!=", "NOT_EQ", 5, true},
    {u"is", "IS", 6, true},             {u"as", "AS", 6, true},     {u"<", "LT", 7, true},
    {u">", "GT", 7, true},              {u"<=", "LTE", 7, true},    {u">=", "GTE", 7, true},
    {u"+", "PLUS", 8, true},            {u"-", "MINUS", 8, true},   {u"*", "MULT", 9, true},
    {u"/", "DIV", 9, true},             {u"~/", "INT_DIV", 9, true}, {u"%", "MOD", 9, true},
    {u"**", "POW", 10, false},          {u"!!", "NON_NULL", 16, true}, {u"[", "SUBSCRIPT", 18, true},
    {u".", "DOT", 20, true},            {u"?.", "QDOT", 20, true},
};

}  // namespace

int32_t operatorPrec(Operator op) { return kOperators[static_cast<int>(op)].prec; }

bool operatorIsLeftAssoc(Operator op) { return kOperators[static_cast<int>(op)].isLeftAssoc; }

std::u16string_view operatorText(Operator op) { return kOperators[static_cast<int>(op)].text; }

std::string_view operatorName(Operator op) { return kOperators[static_cast<int>(op)].name; }

// Searches row by row for an exact match and turns the row's index back into the enum value, which
// again relies on the shared order.
Operator operatorByName(std::u16string_view text) {
  for (int i = 0; i < kOperatorCount; ++i) {
    if (kOperators[i].text == text) return static_cast<Operator>(i);
  }
  throw std::invalid_argument("Unknown operator: " + toUtf8(text));
}

}  // namespace vyl::parser
