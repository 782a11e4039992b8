// The formatter's lossless parser: entry point and its syntax error.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "formatter/generic_node.h"

namespace vyl::formatter {

class GenericParserError : public std::exception {
 public:
  GenericParserError(std::u16string message, FullSpan span);

  const std::u16string& message() const { return message_; }
  const FullSpan& span() const { return span_; }
  // The message, " at " and the line and column range, as UTF-8.
  const std::string& toString() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::u16string message_;
  FullSpan span_;
  std::string text_;
};

// A parsed module: the root node and the arena that owns every node. The source text must
// outlive the tree, since node texts are views into it.
struct GenericTree {
  std::unique_ptr<NodeArena> arena;
  Node* root = nullptr;
};

class GenericParser {
 public:
  // Throws parser::ParserError for a lexical error and GenericParserError for a syntax error.
  static GenericTree parseModule(std::u16string_view source);
};

}  // namespace vyl::formatter
