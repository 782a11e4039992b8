// The command-spec records on their own: flag names, bad-value messages, and equality with functions by identity.
#include <gtest/gtest.h>

#include "core/command/command_spec.h"

namespace vyl::core::command {
namespace {

using Spec = CommandSpec;

// Short names take one dash and come first, and the long name takes two. A flag without a short
// name yields a single entry, with no gap left for the missing one.
TEST(CommandSpecTest, FlagNamesPutTheLongNameLast) {
  Spec::Flag withShort("verbose", std::nullopt, false, nullptr, nullptr, nullptr, "v", std::nullopt, false, std::nullopt);
  EXPECT_EQ(withShort.getNames(), (std::vector<std::string>{"-v", "--verbose"}));
  Spec::BooleanFlag cache("cache", std::nullopt, std::nullopt, false, true);
  EXPECT_EQ(cache.getNames(), (std::vector<std::string>{"--cache"}));  // the negative form is the command line's
  Spec::CountedFlag counted("level", std::nullopt, "l", false);
  EXPECT_EQ(counted.getNames(), (std::vector<std::string>{"-l", "--level"}));
}

TEST(CommandSpecTest, BadValueMessages) {
  EXPECT_STREQ(Spec::Option::BadValue::invalid("300", "uint8").what(), "300 is not a valid uint8");
  // The vector overload joins its choices with a comma and a space; the string overload below puts
  // its text in unchanged.
  EXPECT_STREQ(Spec::Option::BadValue::invalidChoice("x", std::vector<std::string>{"a", "b", "c"}).what(),
               "invalid choice: x. (choose from a, b, c)");
  EXPECT_STREQ(Spec::Option::BadValue::invalidChoice("x", "only").what(), "invalid choice: x. (choose from only)");
  // An empty choice is a choice like the others: it still takes its separator.
  EXPECT_STREQ(Spec::Option::BadValue::invalidChoice("y", std::vector<std::string>{"", "x"}).what(),
               "invalid choice: y. (choose from , x)");
  EXPECT_STREQ(Spec::Option::BadValue::badKeyValue("abc").what(), "abc is not a valid key=value pair");
  // The value is put in as it stands, "%s" in it included.
  EXPECT_STREQ(Spec::Option::BadValue::invalid("%s", "int").what(), "%s is not a valid int");
}

TEST(CommandSpecTest, RecordsCompareFieldsAndFunctionsByIdentity) {
  // The function sits behind a shared pointer because `std::function` has no equality of its own.
  // The pointer is what two records compare.
  auto each = std::make_shared<const std::function<Spec::Value(const std::string&, const util::Uri&)>>(
      [](const std::string&, const util::Uri&) { return Spec::Value(); });
  // Copying the function into a new allocation keeps its behaviour but gives it another identity,
  // which is enough to make two records unequal.
  auto otherEach = std::make_shared<const std::function<Spec::Value(const std::string&, const util::Uri&)>>(*each);
  Spec::Argument a("files", "Help.", each, nullptr, Spec::CompletionCandidates::PATHS, true);
  Spec::Argument same("files", "Help.", each, nullptr, Spec::CompletionCandidates::PATHS, true);
  Spec::Argument otherFunction("files", "Help.", otherEach, nullptr, Spec::CompletionCandidates::PATHS, true);
  Spec::Argument notRepeated("files", "Help.", each, nullptr, Spec::CompletionCandidates::PATHS, false);
  EXPECT_TRUE(a.equals(same));
  // Equal records must hash alike, or they could not serve as keys in a hash table.
  EXPECT_EQ(a.hashCode(), same.hashCode());
  EXPECT_FALSE(a.equals(otherFunction));
  EXPECT_FALSE(a.equals(notRepeated));
  // Unequal hashes are not required of unequal records. This pins that the last constructor
  // argument takes part in the hash.
  EXPECT_NE(a.hashCode(), notRepeated.hashCode());
  // The name and help text match those of `a`, so only the kind of record can tell the two apart.
  Spec::CountedFlag counted("files", "Help.", std::nullopt, false);
  EXPECT_FALSE(a.equals(counted));

  Spec::BooleanFlag unset("b", std::nullopt, std::nullopt, false, std::nullopt);
  Spec::BooleanFlag off("b", std::nullopt, std::nullopt, false, false);
  // A missing last argument is a state of its own next to false and true. Comparing by truth value
  // alone would merge the missing one with false.
  EXPECT_FALSE(unset.equals(off));  // three states
}

}  // namespace
}  // namespace vyl::core::command
