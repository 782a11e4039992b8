// The renderers' output sink: bytes reach the target in order, across the buffer's boundary,
// and also when the writer fails.
#include "core/util/text_sink.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vyl::core::util {
namespace {

TEST(TextSink, KeepsTheOrderOfSmallAndLargePiecesAcrossItsBuffer) {
  std::string target = "head:";
  TextSink sink(target);
  EXPECT_FALSE(sink.empty());
  std::string expected = "head:";
  const std::string large(TextSink::kCapacity + 100, 'L');
  for (int round = 0; round < 3; ++round) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    for (int i = 0; i < 4000; ++i) {
      sink.put('c');
      std::string_view piece = std::string_view(alphabet).substr(i % 7, i % 41);  // every short length
      sink.append(piece);
      expected += 'c';
      expected += piece;
    }
    sink.append(large);  // larger than the buffer: straight to the target, after what came before
    expected += large;
    char* at = sink.room(3);
    at[0] = 'a', at[1] = 'b', at[2] = 'c';
    sink.commit(at + 3);
    expected += "abc";
    EXPECT_EQ(sink.size(), expected.size());
  }
  EXPECT_EQ(sink.flush(), expected);
  EXPECT_EQ(target, expected);
}

TEST(TextSink, EmptyUntilTheFirstByteAndFlushedWhenTheWriterFails) {
  std::string target;
  TextSink sink(target);
  EXPECT_TRUE(sink.empty());
  EXPECT_THROW(sink.flushAfter([&] {
    sink.append("partial");
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_FALSE(sink.empty());
  EXPECT_EQ(target, "partial");
  sink.flushAfter([&] { sink.put('!'); });
  EXPECT_EQ(target, "partial!");
}

}  // namespace
}  // namespace vyl::core::util
