// `YamlResolver`: the tags of plain YAML scalars, per YAML mode, and `YamlUtils`.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::core::util::yaml {

// The standard tags that the resolver gives.
enum class YamlTag { Null, Bool, Int, Float, Str };

// The tag's full text ("tag:yaml.org,2002:int") and its short form ("!!int").
std::string_view tagText(YamlTag tag);
std::string_view tagShortForm(YamlTag tag);

// One of the fixed expressions of the resolution tables, matched against the whole scalar.
// Matching is hand-written (one pass, no backtracking engine); `pattern` is the expression's
// text in the regular-expression dialect.
class ScalarPattern {
 public:
  using Matcher = bool (*)(std::string_view);
  ScalarPattern(std::string_view pattern, Matcher matcher) : pattern_(pattern), matcher_(matcher) {}
  ScalarPattern(const ScalarPattern&) = delete;
  ScalarPattern& operator=(const ScalarPattern&) = delete;

  bool matches(std::string_view value) const { return matcher_(value); }
  std::string_view pattern() const { return pattern_; }

 private:
  std::string_view pattern_;
  Matcher matcher_;
};

// The expressions of the tables, shared by the three resolvers.
struct ScalarPatterns {
  static const ScalarPattern& null();              // N
  static const ScalarPattern& bool11();            // B11
  static const ScalarPattern& bool12();            // B12
  static const ScalarPattern& intCompat();         // Ic
  static const ScalarPattern& floatCompat();       // Fc
  static const ScalarPattern& int11();             // I11
  static const ScalarPattern& float11();           // F11
  static const ScalarPattern& int12();             // I12
  static const ScalarPattern& float12();           // F12
  static const ScalarPattern& empty();             // E
};

// Gives a plain scalar its tag by its first character and the whole-scalar expressions listed
// for it. Scalars are UTF-8, as the YAML parser library hands them over; every expression is
// ASCII, so a non-ASCII first character has no entry.
class YamlResolver {
 public:
  struct ResolverTuple {
    YamlTag tag;
    const ScalarPattern* regexp;

    // Equal when the tags are equal and the expression is the same object.
    bool operator==(const ResolverTuple& o) const { return tag == o.tag && regexp == o.regexp; }
    // 31 × (hash of the tag's text) + the identity hash of the expression.
    size_t hash() const;
    // "Tuple tag=" the tag, " regexp=" the pattern.
    std::string toString() const;
  };

  YamlResolver(const YamlResolver&) = delete;
  YamlResolver& operator=(const YamlResolver&) = delete;

  // `implicit` is true for a plain scalar without an explicit tag; any other is a string.
  YamlTag resolve(std::string_view value, bool implicit) const;

  // The tuples tried for a first character (U+0000 for the empty scalar).
  const std::vector<ResolverTuple>& tuplesFor(unsigned char first) const { return table_[first]; }

 protected:
  YamlResolver() = default;
  void add(std::string_view firstChars, YamlTag tag, const ScalarPattern& pattern);

 private:
  std::array<std::vector<ResolverTuple>, 128> table_;
};

// "compat": YAML 1.1 and 1.2 forms together, without base-60 numbers.
class YamlCompatParserResolver final : public YamlResolver {
 public:
  static const YamlCompatParserResolver& instance();

 private:
  YamlCompatParserResolver();
};

// The YAML 1.1 types.
class Yaml11Resolver final : public YamlResolver {
 public:
  static const Yaml11Resolver& instance();

 private:
  Yaml11Resolver();
};

// The YAML 1.2 core schema.
class Yaml12Resolver final : public YamlResolver {
 public:
  static const Yaml12Resolver& instance();

 private:
  Yaml12Resolver();
};

struct YamlUtils {
  // The shared resolver of "compat", "1.1" or "1.2"; any other mode is an invalid argument
  // whose message is the mode.
  static const YamlResolver& getScalarResolver(std::string_view mode);
  static const YamlResolver& getScalarResolver(std::u16string_view mode);
};

}  // namespace vyl::core::util::yaml
