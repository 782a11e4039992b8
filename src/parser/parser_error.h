// The one error type of the lexer and the parser: a message and the span it refers to.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "parser/span.h"

namespace vyl::parser::syntax {
class Module;
template <class Root>
class SyntaxTree;
}  // namespace vyl::parser::syntax

namespace vyl::parser {

class ParserError : public std::exception {
 public:
  ParserError(std::u16string message, Span span);

  // The formatted message, as UTF-16 like the source it quotes.
  const std::u16string& message() const { return message_; }
  Span span() const { return span_; }
  // The message as UTF-8 (unpaired surrogates shown as U+FFFD).
  const char* what() const noexcept override { return utf8Message_.c_str(); }

  // The module as far as it was parsed when the error arose; set by parseModule only. Like any
  // tree it holds views into the source text, which must outlive it.
  const syntax::Module* partialModule() const;
  const std::shared_ptr<const syntax::SyntaxTree<syntax::Module>>& partialModuleTree() const {
    return partialModule_;
  }
  void setPartialModule(std::shared_ptr<const syntax::SyntaxTree<syntax::Module>> tree) {
    partialModule_ = std::move(tree);
  }

 private:
  std::u16string message_;
  std::string utf8Message_;
  Span span_;
  std::shared_ptr<const syntax::SyntaxTree<syntax::Module>> partialModule_;
};

}  // namespace vyl::parser
