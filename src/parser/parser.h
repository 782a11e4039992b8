// The parser's entry points: a module, one expression, or one REPL input.
#pragma once

#include <string_view>

#include "parser/parser_error.h"
#include "parser/syntax/nodes.h"
#include "parser/syntax/syntax_tree.h"

namespace vyl::parser {

// Stateless front door. Each call parses one whole text on the caller's thread and returns its
// tree, or throws ParserError (message and span; for a module also the partial module). The tree
// keeps views into `source`, which must outlive it.
class Parser {
 public:
  static syntax::SyntaxTree<syntax::Module> parseModule(std::u16string_view source);
  static syntax::SyntaxTree<syntax::Expr> parseExpressionInput(std::u16string_view source);
  static syntax::SyntaxTree<syntax::ReplInput> parseReplInput(std::u16string_view source);
};

}  // namespace vyl::parser
