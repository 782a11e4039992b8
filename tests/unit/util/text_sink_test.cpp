// The renderers' output sink: bytes reach the target in order, across the buffer's boundary,
// and also when the writer fails.
#include "core/util/text_sink.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/util/utf8_append.h"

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

TEST(TextSink, TakesBackBytesAlsoWhenTheyHaveReachedTheTarget) {
  std::string target = "ab";
  TextSink sink(target);
  EXPECT_EQ(sink.back(), 'b');  // nothing pending: the target's last byte
  sink.append("cd");
  EXPECT_EQ(sink.back(), 'd');
  sink.unwrite(1);
  EXPECT_EQ(sink.back(), 'c');
  sink.unwrite(2);  // the pending "c" and the target's "b"
  EXPECT_EQ(sink.size(), 1u);
  EXPECT_EQ(sink.back(), 'a');
  const std::string filler(TextSink::kCapacity - 3, 'f');
  sink.append(filler);
  sink.append("xyz!!");  // too long for the room left: what came before reaches the target
  sink.unwrite(6);        // the pending piece and the target's last filler byte
  sink.put('.');
  EXPECT_EQ(sink.flush(), "a" + filler.substr(1) + ".");
}

// The UTF-8 writer against the string one: every kind of unit, at every offset from the
// buffer's end, in short texts and in texts longer than the buffer.
TEST(TextSink, WritesUtf8AsTheStringWriterDoes) {
  const std::u16string units = u"ab\u0001\u007f\u00e9\u0800\uffff\U0001F600\xd800z\xdc00\n\u00a0xyz";
  std::vector<std::u16string> texts;
  for (size_t i = 0; i < units.size(); ++i)
    for (size_t k = 0; i + k <= units.size(); ++k) texts.push_back(units.substr(i, k));
  std::u16string large;
  while (large.size() < 3 * TextSink::kCapacity) large += u"plain ascii run " + units;
  texts.push_back(large);
  texts.push_back(std::u16string(TextSink::kCapacity, u'\u20ac'));
  for (size_t pad : {size_t(0), size_t(1), TextSink::kCapacity - 17, TextSink::kCapacity - 9, TextSink::kCapacity - 2}) {
    std::string target, expected;
    TextSink sink(target);
    for (const std::u16string& text : texts) {
      sink.append(std::string(pad, 'p'));
      expected += std::string(pad, 'p');
      appendUtf8(sink, text);
      appendUtf8(expected, text);
    }
    EXPECT_EQ(sink.flush(), expected) << pad;
  }
}

}  // namespace
}  // namespace vyl::core::util
