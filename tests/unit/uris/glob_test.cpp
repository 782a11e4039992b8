// Glob translation and matching tables, glob errors, and opaque expansion over a listing.
#include "core/util/glob_resolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "core/module/module_key.h"
#include "core/runtime/cancellation.h"
#include "core/util/io_utils.h"

using namespace vyl::core;
using util::GlobResolver;

namespace {

// The tests follow a glob through its stages: translation to a regular expression, compilation and
// matching, then expansion over the elements that a reader lists. Bad globs raise
// InvalidGlobPatternException, some while being translated and others only when the result is
// compiled. This helper turns the first kind into text, with "(translated)" for a glob that
// passes, so that tables can compare it. The expansion tests use small in-memory readers that
// record the URIs they are asked to list, which lets a test check the walk as well as its results.
std::string translationError(const std::string& glob) {
  try {
    GlobResolver::toRegexString(glob);
  } catch (const util::InvalidGlobPatternException& e) {
    return e.what();
  }
  return "(translated)";
}

TEST(Glob, Translations) {
  // `*` becomes a run without slashes and `**` a run that may cross them. Each class is
  // intersected with `[^/]`, so even a negated one can't match a slash. Only `!` negates, hence
  // the escaped `^` in `[^a-c]`, and a `]` right after the opening is a member. Braces count only
  // when opened: in `a}b,c` the brace and comma stand for themselves.
  std::pair<const char*, const char*> cases[] = {
      {"*.vyl", "^[^/]*\\.vyl$"},
      {"**/*.vyl", "^.*/[^/]*\\.vyl$"},
      {"[!ab]c", "^[[^/]&&[^ab]]c$"},
      {"[^a-c]", "^[[^/]&&[\\^a-c]]$"},
      {"a\\*", "^a\\*$"},
      {"x.{a,b*}", "^x\\.(?:(?:a)|(?:b[^/]*))$"},
      {"[!]]", "^[[^/]&&[^]]]$"},
      {"", "^$"},
      {"***", "^.*[^/]*$"},
      {"**(x)", "^.*\\(x\\)$"},
      {"[]]", "^[[^/]&&[]]]$"},
      {"[a[b]", "^[[^/]&&[a\\[b]]$"},
      {"[a\\]", "^[[^/]&&[a\\\\]]$"},
      {"a}b,c", "^a}b,c$"},
  };
  for (auto [glob, regex] : cases) EXPECT_EQ(GlobResolver::toRegexString(glob), regex) << glob;
}

TEST(Glob, Errors) {
  const std::string extGlob = "Extended globbing features are not supported.";
  const std::string noClassEnd = "Missing `]` to terminate character class.";
  // `[]` and `[!]` are unterminated because their `]` comes first in the class and so counts as a
  // member. A backslash may only precede a character that needs escaping, which leaves out letters
  // and `}`.
  std::pair<const char*, std::string> cases[] = {
      {"[/]", "The character `/` is not valid in a character class."},
      {"[a/b]", "The character `/` is not valid in a character class."},
      {"[", noClassEnd},
      {"[abc", noClassEnd},
      {"[!", noClassEnd},
      {"[!]", noClassEnd},
      {"[]", noClassEnd},
      {"[[:alpha:]]", "Glob patterns do not support named character classes, collating symbols, nor equivalence class expressions."},
      {"[[=a=]]", "Glob patterns do not support named character classes, collating symbols, nor equivalence class expressions."},
      {"{a,{b}}", "Sub-patterns cannot be nested. To fix, remove or escape the inner `{` character."},
      {"{a,b", "Missing `}` character to terminate sub-pattern."},
      {"a\\", "The backslash (`\\`) is the escape character, and cannot terminate a glob pattern."},
      {"\\a", "Invalid escape character `\\a`."},
      {"\\}", "Invalid escape character `\\}`."},
      {"\\é", "Invalid escape character `\\é`."},
      {"!(x)", extGlob},
      {"@(x)", extGlob},
      {"+(x)", extGlob},
      {"?(x)", extGlob},
      {"*(x)", extGlob},
  };
  for (const auto& [glob, message] : cases) {
    EXPECT_EQ(translationError(glob), message) << glob;
    // A malformed glob yields false here and no exception.
    EXPECT_FALSE(GlobResolver::isGlobPattern(glob)) << glob;
  }
  EXPECT_TRUE(GlobResolver::isGlobPattern("**/*.{vyl,json}"));
}

TEST(Glob, Matching) {
  // A glob has to cover the whole text, and regex characters such as `+`, `|` and `$` stand for
  // themselves. `?` takes one character and not one byte, as "é" shows, and it does match a slash,
  // which `*` doesn't.
  struct Case {
    const char* glob;
    const char* text;
    bool matches;
  } cases[] = {
      {"", "", true},         {"", "a", false},
      {"*", "a.vyl", true},   {"*", "dir/a.vyl", false},
      {"**", "dir/a.vyl", true},
      {"**", "a\nb", false},  {"**", "a\u2028b", false}, {"*", "a\nb", true},  // "." stops at line terminators, "[^/]" does not
      {"a(b)c", "a(b)c", true}, {"a+b", "a+b", true}, {"a+b", "aab", false},
      {"a@b", "a@b", true},   {"a|b", "a|b", true},   {"a|b", "a", false},
      {"a^b", "a^b", true},   {"a$b", "a$b", true},   {"a.b", "axb", false},
      {"?", "é", true},       {"?", "/", true},       {"?", "\n", false},
      {"?", "\x0b", true},  // a vertical tab is no line terminator of globs
      {"[!ab]c", "cc", true}, {"[!ab]c", "ac", false}, {"[!ab]c", "/c", false},
      {"[a-c]", "b", true},   {"[^a]", "^", true},     {"[^a]", "b", false},
      {"x.{a,b*}", "x.bcd", true}, {"x.{a,b*}", "x.c", false},
      {"a\\*", "a*", true},   {"a\\*", "ab", false},
      {"**(x)", "zz(x)", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GlobResolver::toRegexPattern(c.glob)->matches(c.text), c.matches) << c.glob << " ~ " << c.text;
}

TEST(Glob, RangeTheRegexEngineRefusesIsAnOrderlyError) {
  EXPECT_TRUE(GlobResolver::isGlobPattern("[z-a]"));  // the translation accepts it
  try {
    GlobResolver::toRegexPattern("[z-a]");
    FAIL();
  } catch (const util::InvalidGlobPatternException& e) {
    // The error quotes the glob as it was written and not the expression it was translated to.
    EXPECT_STREQ(e.what(), "Invalid glob pattern `[z-a]`.");
  }
}

// Inside a class, "-" spans a range also towards or from another "-", and "&&" intersects with
// whatever stands on either side of it, an empty side included.
TEST(Glob, ClassRangesAndIntersections) {
  // `[+--]` is the range from `+` to `-`, which holds `+`, `,` and `-` but not the `.` that
  // follows. `[&-a]` spans the slash too, yet `/` stays excluded. `[a-c&&b-d]` leaves `b` and `c`,
  // and an empty side, as in `[a&&]`, leaves the other side as it is.
  struct Case {
    const char* glob;
    const char* matching;     // one-character texts that match
    const char* notMatching;  // and some that do not
  } cases[] = {
      {"[+--]", "+,-", "./"},      {"[--b]", "-.0:[\\]^ab", "&c/"}, {"[!--]", "a+.", "-/"},
      {"[&-a]", "&+,-.0a", "b%/"}, {"[a-c-e]", "abc-e", "d"},        {"[a-]", "a-", "b"},
      {"[&&a]", "a", "&b"},        {"[a&&]", "a", "&b"},             {"[a&&&b]", "a&b", "c"},
      {"[!&&a]", "b&-", "a/"},     {"[a&&b]", "", "ab&"},            {"[a-c&&b-d]", "bc", "ad"},
      {"[-&&-]", "-", "&"},        {"[a&&-]", "", "a-"},
  };
  for (const auto& c : cases) {
    auto pattern = GlobResolver::toRegexPattern(c.glob);
    // The strings are walked byte by byte, so the table must keep to ASCII. An empty string means
    // that there is nothing to check on that side.
    for (const char* p = c.matching; *p; ++p) EXPECT_TRUE(pattern->matches(std::string(1, *p))) << c.glob << " ~ " << *p;
    for (const char* p = c.notMatching; *p; ++p) EXPECT_FALSE(pattern->matches(std::string(1, *p))) << c.glob << " ~ " << *p;
  }
  // A range whose end precedes its start, and an intersection of nothing, are refused.
  for (const char* glob : {"[a--b]", "[&&]"}) {
    // `a` comes after `-` in the character order, so `a--` is a backward range. The translation
    // lets both globs through and only compiling refuses them.
    EXPECT_TRUE(GlobResolver::isGlobPattern(glob));
    try {
      GlobResolver::toRegexPattern(glob);
      ADD_FAILURE() << glob;
    } catch (const util::InvalidGlobPatternException& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid glob pattern `" + std::string(glob) + "`.");
    }
  }
}

// A class may hold any number of members and of "&&"s, each "&&" nested in the one before.
TEST(Glob, ClassesOfAMillionMembers) {
#ifdef VYL_SANITIZED
  // Builds with VYL_SANITIZED defined run the same checks on a fifth of the count.
  const size_t count = 200000;
#else
  const size_t count = 1000000;
#endif
  std::string ranges = "[", intersections = "[";
  for (size_t i = 0; i < count; ++i) {
    ranges += "a-b";
    intersections += "a&&";
  }
  // Parsing or compiling that recursed once per member would risk running out of stack at this
  // size.
  auto members = GlobResolver::toRegexPattern(ranges + "]");
  EXPECT_TRUE(members->matches("a"));
  EXPECT_TRUE(members->matches("b"));
  EXPECT_FALSE(members->matches("c"));
  // The final `a` gives the last `&&` its right side. The class is then `a` intersected with
  // itself over and over, so it still matches `a` and nothing else.
  auto intersected = GlobResolver::toRegexPattern(intersections + "a]");
  EXPECT_TRUE(intersected->matches("a"));
  EXPECT_FALSE(intersected->matches("b"));
}

// A match that backtracks for long stops once the evaluation is cancelled (here before it starts).
TEST(Glob, CancellationStopsARunawayMatch) {
  // The text has no `b`, so no match exists, but six `a`s can be picked out of forty in 3,838,380
  // ways before a plain backtracking search gives up.
  auto pattern = GlobResolver::toRegexPattern("*a*a*a*a*a*a*b");
  // Declared before the scope, which is given its address, so that the flag outlives it.
  std::atomic<bool> cancelled{true};
  runtime::Cancellation::Scope scope(&cancelled);
  // The exception has to come out of matches() itself, so the matcher must look at the flag while
  // it works.
  EXPECT_THROW(pattern->matches(std::string(40, 'a')), runtime::VmCancelledException);
}

TEST(Glob, CacheSharesCompiledPatterns) {
  EXPECT_EQ(GlobResolver::toRegexPattern("*.json"), GlobResolver::toRegexPattern("*.json"));
  EXPECT_TRUE(GlobResolver::toRegexPattern("**")->matchesEverything());
}

// A reader over a fixed opaque listing, as `env:` is.
class ListingReader : public module::ReaderBase {
 public:
  explicit ListingReader(std::vector<std::string> names) : names_(std::move(names)) {}
  bool hasHierarchicalUris() const override { return false; }
  bool isGlobbable() const override { return true; }
  std::vector<module::PathElement> listElements(SecurityManager&, const util::Uri& base) override {
    // Kept so that a test can see which base the resolver asked for; a later call overwrites it.
    lastBase = base.toString();
    std::vector<module::PathElement> out;
    // The names are passed on unencoded, in the given order and as non-directories, so sorting and
    // encoding are left to the resolver.
    for (const auto& n : names_) out.emplace_back(n, false);
    return out;
  }
  std::string lastBase;

 private:
  std::vector<std::string> names_;
};

// Its two checks return without throwing, so they never stop an expansion, and it maps no URI to a
// file path.
class AllowAll : public SecurityManager {
 public:
  void checkResolveModule(const util::Uri&) override {}
  void checkReadResource(const util::Uri&) override {}
  std::optional<std::filesystem::path> resolveSecurePath(const util::Uri&, bool) override { return std::nullopt; }
};

TEST(Glob, OpaqueExpansionMatchesSortedSchemeTexts) {
  AllowAll sm;
  ListingReader reader({"B", "A", "a b", "X?[y]"});
  // The pattern brings its own scheme, so neither an enclosing module key nor a base URI is
  // needed.
  auto result = GlobResolver::resolveGlob(sm, reader, nullptr, std::nullopt, "env:*");
  std::vector<std::string> paths;
  for (const auto& e : result.elements()) paths.push_back(e.path);
  // The reader lists B before A, so this order is the resolver's. Upper case sorts before lower
  // case, which puts `X?[y]` ahead of `a b`. The space is percent-encoded, while `?`, `[` and `]`
  // stay as they are.
  EXPECT_EQ(paths, (std::vector<std::string>{"env:A", "env:B", "env:X?[y]", "env:a%20b"}));
  EXPECT_EQ(result.elements()[0].toString(), "ResolvedGlobElement[path=env:A, uri=env:A, isDirectory=false]");
  // With an opaque scheme there is no directory to list, so the reader is handed the pattern
  // itself as its base.
  EXPECT_EQ(reader.lastBase, "env:*");
}

TEST(Glob, OpaqueElementWithoutNameIsLeftOut) {
  AllowAll sm;
  // Neither "" nor a name that reads as a malformed authority makes a URI.
  ListingReader reader({"", "//[x", "A"});
  auto result = GlobResolver::resolveGlob(sm, reader, nullptr, std::nullopt, "prop:*");
  // An ASSERT, because the next line would index an empty result.
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.elements()[0].path, "prop:A");
}

// A hierarchical reader over a listing per directory URI, as a peer process answers it.
class TreeReader : public module::ReaderBase {
 public:
  explicit TreeReader(std::map<std::string, std::vector<module::PathElement>> tree) : tree_(std::move(tree)) {}
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return true; }
  std::vector<module::PathElement> listElements(SecurityManager&, const util::Uri& base) override {
    // Collects the requests in order, repeated ones included.
    listed.push_back(base.toString());
    // The key must equal the base's text exactly, trailing slash included. An unknown directory
    // gives an empty listing and no error.
    auto it = tree_.find(base.toString());
    return it == tree_.end() ? std::vector<module::PathElement>{} : it->second;
  }
  std::vector<std::string> listed;

 private:
  std::map<std::string, std::vector<module::PathElement>> tree_;
};

TEST(Glob, ListedNamesThatAreNoSingleSegmentAreSkipped) {
  AllowAll sm;
  // Among the names are some that would lead elsewhere if they were joined to the base: `..` and
  // `../x` go up, and `a/b` reaches down two levels. The entry in `peer:/` would turn up in the
  // results if a `..` were followed.
  TreeReader reader({{"peer:/d/",
                      {{"", false}, {".", false}, {"..", false}, {"../x", false}, {"a/b", false}, {"/", false},
                       {"ok", false}, {"..", true}, {".", true}, {"", true}, {"s", true}}},
                     {"peer:/d/s/", {{"..", true}, {"c", false}}},
                     {"peer:/", {{"secret", false}}}});
  std::vector<std::string> paths, uris;
  for (const char* pattern : {"peer:/d/**", "peer:/d/*/*"}) {
    // The reader serves both patterns, so the requests of the first have to be dropped before the
    // second.
    reader.listed.clear();
    paths.clear();
    uris.clear();
    auto result = GlobResolver::resolveGlob(sm, reader, nullptr, std::nullopt, pattern);
    for (const auto& e : result.elements()) {
      paths.push_back(e.path);
      uris.push_back(e.uri.toString());
    }
    if (std::string(pattern) == "peer:/d/**") {
      EXPECT_EQ(paths, (std::vector<std::string>{"peer:/d/ok", "peer:/d/s", "peer:/d/s/c"}));
      EXPECT_EQ(uris, (std::vector<std::string>{"peer:/d/ok", "peer:/d/s/", "peer:/d/s/c"}));
    } else {
      EXPECT_EQ(paths, (std::vector<std::string>{"peer:/d/s/c"}));
    }
    // One request for each real directory. A followed `.` or `..` would show up here as an extra
    // one.
    EXPECT_EQ(reader.listed, (std::vector<std::string>{"peer:/d/", "peer:/d/s/"})) << pattern;
  }
}

// "**" walks depth-first: each directory's matches, then each of its directories followed at
// once by what lies below it, and the walk comes back to the right directory after each of
// them, also from a base whose URI the URIs below it do not begin with ("peer:/d/./").
TEST(Glob, DoubleStarWalksDepthFirstAndComesBackUp) {
  AllowAll sm;
  // The children of `peer:/d/` are listed with `b` before `a` and the file last, so the order
  // expected below can't come from the listing.
  TreeReader reader({{"peer:/d/", {{"b", true}, {"a", true}, {"f", false}}},
                     {"peer:/d/a/", {{"x", true}, {"g", false}}},
                     {"peer:/d/a/x/", {{"y", true}}},
                     {"peer:/d/a/x/y/", {{"h", false}}},
                     {"peer:/d/b/", {{"i", false}, {"z", true}}},
                     {"peer:/d/b/z/", {{"j", false}}}});
  for (const char* pattern : {"peer:/d/**", "peer:/d/./**"}) {
    reader.listed.clear();
    std::vector<std::string> found;
    auto result = GlobResolver::resolveGlob(sm, reader, nullptr, std::nullopt, pattern);
    for (const auto& e : result.elements()) found.push_back(e.uri.toString());
    // In each directory the files come first, then its subdirectories by name. `a` is followed
    // down to `h` before `b` is entered.
    EXPECT_EQ(found, (std::vector<std::string>{"peer:/d/f", "peer:/d/a/", "peer:/d/a/g", "peer:/d/a/x/",
                                               "peer:/d/a/x/y/", "peer:/d/a/x/y/h", "peer:/d/b/", "peer:/d/b/i",
                                               "peer:/d/b/z/", "peer:/d/b/z/j"}))
        << pattern;
    // Six directories and six requests, so none is listed twice. The last request is for the
    // deepest directory under `b`.
    EXPECT_EQ(reader.listed.size(), 6u) << pattern;
    EXPECT_EQ(reader.listed.back(), "peer:/d/b/z/") << pattern;
  }
}

// Regular parts after a wildcard are stepped through without a listing: dots and empty parts
// (an empty part is "/", the root) resolve as they would one part at a time, however many
// there are.
TEST(Glob, RegularPartsAfterAWildcardResolveAsARun) {
  AllowAll sm;
  struct Reader : TreeReader {
    using TreeReader::TreeReader;
    bool hasElement(SecurityManager&, const util::Uri& uri) override {
      // Normalizing first makes the answer independent of spelling: `peer:/d/s/../t/./x` counts as
      // `peer:/d/t/x`.
      std::string text = uri.normalize().toString();
      return text == "peer:/d/t/x" || text == "peer:/x";
    }
  };
  Reader reader({{"peer:/d/", {{"s", true}, {"t", true}}}});
  auto expand = [&](const std::string& pattern) {
    std::vector<std::string> found;
    auto result = GlobResolver::resolveGlob(sm, reader, nullptr, std::nullopt, pattern);
    // Shows both sides of an element: the path keeps the dots of the pattern, whereas the URI is
    // resolved.
    for (const auto& e : result.elements()) found.push_back(e.path + " -> " + e.uri.toString());
    return found;
  };
  // The wildcard stands for `s` and `t` in turn. Each then steps up and into `t`, so two paths
  // lead to the same URI.
  EXPECT_EQ(expand("peer:/d/*/../t/./x"),
            (std::vector<std::string>{"peer:/d/s/../t/./x -> peer:/d/t/x", "peer:/d/t/../t/./x -> peer:/d/t/x"}));
  // The empty part between the two slashes goes back to the root, from where `d/t/x` starts
  // afresh. No element `y` exists, and the result doesn't depend on it.
  EXPECT_EQ(expand("peer:/d/*/y/..//d/t/x"),
            (std::vector<std::string>{"peer:/d/s/y/../d/t/x -> peer:/d/t/x", "peer:/d/t/y/../d/t/x -> peer:/d/t/x"}));
  // A pattern of a million parts: one stack frame each would overflow the stack.
#ifdef VYL_SANITIZED
  const size_t parts = 200000;
#else
  const size_t parts = 1000000;
#endif
  // All the parts before `x` are empty, so each goes to the root and the URI ends up as `peer:/x`.
  // The path doesn't repeat the slashes.
  EXPECT_EQ(expand("peer:/d/*/" + std::string(parts, '/') + "x"),
            (std::vector<std::string>{"peer:/d/s/x -> peer:/x", "peer:/d/t/x -> peer:/x"}));
}

TEST(Glob, RelativeOpaquePatternMatchesNothingButLeadingWildcards) {
  AllowAll sm;
  ListingReader reader({"HOME"});
  struct NoKey : module::ReaderBase {
    bool hasHierarchicalUris() const override { return false; }
    bool isGlobbable() const override { return false; }
  };
  // The enclosing key is only needed to be present for relative patterns.
  class DummyKey : public module::ModuleKey {
   public:
    const util::Uri& getUri() const override { return uri_; }
    bool hasHierarchicalUris() const override { return false; }
    bool isGlobbable() const override { return false; }
    std::shared_ptr<module::ResolvedModuleKey> resolve(SecurityManager&) override { return nullptr; }
    util::Uri uri_ = util::Uri::parse("env:dummy");
  };
  auto key = std::make_shared<DummyKey>();
  // The reader does list HOME, but a relative pattern has no scheme in front, whereas the texts it
  // is matched with do.
  EXPECT_TRUE(GlobResolver::resolveGlob(sm, reader, key.get(), util::Uri::parse("file:/m.vyl"), "HOME").empty());
  // The base takes its scheme from the enclosing URI, here `file`, and not from the key, whose own
  // URI starts with `env`.
  EXPECT_EQ(reader.lastBase, "file:dummy");
  // The leading `*` can cover the scheme, so `env:HOME` matches.
  EXPECT_EQ(GlobResolver::resolveGlob(sm, reader, key.get(), util::Uri::parse("env:x"), "*HOME").size(), 1u);
}

}  // namespace
