// ParserError.
#include "parser/parser_error.h"

#include "parser/source_text.h"
#include "parser/syntax/declaration_nodes.h"
#include "parser/syntax/syntax_tree.h"

namespace vyl::parser {

// Stores the message and converts it once for what(); message_ must stay declared before
// utf8Message_, which is built from the moved-in text.
ParserError::ParserError(std::u16string message, Span span)
    : message_(std::move(message)), utf8Message_(toUtf8(message_)), span_(span) {}

const syntax::Module* ParserError::partialModule() const {
  return partialModule_ ? &partialModule_->root() : nullptr;
}

}  // namespace vyl::parser
