// A parsed tree together with the arena that owns its nodes.
#pragma once

#include <memory>
#include <string_view>

#include "parser/syntax/arena.h"

namespace vyl::parser::syntax {

// Owns every node of one parse. Nodes keep views into the source text where the text is the
// source's own (identifiers, number literals, undecoded string runs), so the source must outlive
// the tree. Moving the tree keeps node addresses stable.
template <class Root>
class SyntaxTree {
 public:
  SyntaxTree(std::unique_ptr<Arena> arena, const Root* root, std::u16string_view source)
      : arena_(std::move(arena)), root_(root), source_(source) {}

  const Root& root() const { return *root_; }
  const Root* operator->() const { return root_; }
  const Root& operator*() const { return *root_; }
  std::u16string_view source() const { return source_; }

 private:
  std::unique_ptr<Arena> arena_;
  const Root* root_;
  std::u16string_view source_;
};

}  // namespace vyl::parser::syntax
