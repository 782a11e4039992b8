#include "core/util/inline_stack.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vyl::core::util::InlineStack;

// Pushes and pops mixed across the move to the heap, against a vector as the model.
TEST(InlineStackTest, MatchesAVectorAcrossTheMoveToTheHeap) {
  InlineStack<int, 4> stack;
  std::vector<int> model;
  auto check = [&] {
    ASSERT_EQ(stack.size(), model.size());
    ASSERT_EQ(stack.empty(), model.empty());
    for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(stack.data()[i], model[i]) << i;
    if (!model.empty()) EXPECT_EQ(stack.top(), model.back());
  };
  int next = 0;
  // Up past the inline room, down below it, and up again: items pushed after the pops must
  // be the ones read back, wherever they are kept.
  for (int round : {6, -4, 3, -5, 7, -7}) {
    for (int i = 0; i < (round > 0 ? round : -round); ++i) {
      if (round > 0) {
        stack.push(next);
        model.push_back(next++);
      } else {
        stack.pop();
        model.pop_back();
      }
      check();
    }
  }
}

}  // namespace
