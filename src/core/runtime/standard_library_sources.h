// `StandardLibrarySources`: the embedded standard-library modules, decoded and parsed once per process.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "parser/syntax/nodes.h"
#include "parser/syntax/syntax_tree.h"

namespace vyl::core::runtime {

// Module objects belong to their context, but a module's text and syntax tree are the same in
// every context and never change, so they are made once and then read by every context (on
// any thread) without a lock.
class StandardLibrarySources {
 public:
  struct Module {
    std::u16string text;
    std::unique_ptr<const parser::syntax::SyntaxTree<parser::syntax::Module>> tree;  // views into `text`
    std::exception_ptr parseError;                                                   // instead of a tree
  };

  // The module NAME of `vyl:NAME`, or null when the program has no such module.
  static const Module* get(std::string_view name);
};

}  // namespace vyl::core::runtime
