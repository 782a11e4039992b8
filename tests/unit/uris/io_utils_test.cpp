// IoUtils: URI recognition, resolution rules (jar:, triple slash, fragment paths), names, paths, encoding, header rules.
#include "core/util/io_utils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <istream>
#include <sstream>
#include <stdexcept>

#include "core/ast/builder/ast_builder.h"
#include "core/module/reader_base.h"
#include "core/runtime/cancellation.h"
#include "core/util/io_errors.h"

using namespace vyl::core;
using util::IoUtils;
using util::Uri;

namespace {

// A reader whose module paths lie in the URI fragment, which makes resolve work on the text after
// "#" and leave the part before it alone.
class FragmentReader : public module::ReaderBase {
 public:
  bool hasFragmentPaths() const override { return true; }
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return true; }
};

// Runs the callable and returns the message of the exception it throws. It catches only
// std::exception and does not tell the types apart, so tests that care about the type use
// EXPECT_THROW or their own catch.
template <class F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  // This marker makes a call that wrongly succeeds show up as a text mismatch. HeaderNameRules
  // compares against the same words for names it expects to be accepted, so the two must change
  // together.
  return "(no error)";
}

TEST(IoUtils, UriLikeTexts) {
  // The character right after the colon may be a line terminator; a later one makes the text no URI.
  for (const char* t : {"file:/a", "vyl:base", "https:/x", "C:/dir/m.vyl", "a+b.c-d_e:x", "a:\nb", "a:\u2028", "a:\u0085b"})
    EXPECT_TRUE(IoUtils::isUriLike(t)) << t;
  // A URI needs a scheme, a colon and at least one character after it, so "foo:" and ":x" fail. A
  // backslash after the colon marks a Windows path, while "C:/dir/m.vyl" above passes as a URI.
  // "a:\n\n" fails on its second line break, since only the first may be one.
  for (const char* t : {"C:\\dir\\m.vyl", "foo:", ":x", "dir/m.vyl", "a:b\nc", "a:b\u2028", "a:\n\n"}) EXPECT_FALSE(IoUtils::isUriLike(t)) << t;
  EXPECT_TRUE(IoUtils::isWindowsAbsolutePath("C:\\x"));
  // The drive must be a letter; a digit is not enough.
  EXPECT_FALSE(IoUtils::isWindowsAbsolutePath("1:\\x"));
}

TEST(IoUtils, ToUri) {
  // A space in the text is quoted in the URI, and path() gives it back decoded.
  EXPECT_EQ(IoUtils::toUri("a b.vyl").toString(), "a%20b.vyl");
  EXPECT_EQ(IoUtils::toUri("a b.vyl").path(), "a b.vyl");
  // With no slash after the scheme the rest is opaque and is not quoted, so the space is an error.
  // The index counts from the start of the whole text: x, colon, a, then the space at 3.
  EXPECT_EQ(errorOf([] { IoUtils::toUri("x:a b"); }), "Illegal character in opaque part at index 3: x:a b");
  EXPECT_EQ(errorOf([] { IoUtils::createUri(":x"); }), "Expected scheme name at index 0: :x");
}

TEST(IoUtils, ResolveKeepsTripleSlashAndJarRules) {
  struct Case {
    const char* base;
    const char* ref;
    const char* expected;
  } cases[] = {
      {"file:///a/b.vyl", "c.vyl", "file:///a/c.vyl"},
      {"file:/a/b.vyl", "c.vyl", "file:/a/c.vyl"},
      {"file:///a/b.vyl", "vyl:base", "vyl:base"},
      {"file:///a/b.vyl", "#f", "file:///a/%23f"},  // a text is a path: "#" is part of a file name
      {"jar:file:/lib/a.jar!/dir/m.vyl", "x.vyl", "jar:file:/lib/a.jar!/dir/x.vyl"},
      {"jar:file:/lib/a.jar!/dir/m.vyl", "../y.vyl", "jar:file:/lib/a.jar!/y.vyl"},
      {"jar:file:/x.jar!/a/b.vyl", "/c.vyl", "jar:file:/x.jar!/c.vyl"},
      {"vyl:base", "x.vyl", "x.vyl"},
      {"repl:text", "x.vyl", "x.vyl"},
  };
  for (const auto& c : cases) EXPECT_EQ(IoUtils::resolve(Uri::parse(c.base), std::string_view(c.ref)).toString(), c.expected);
  // Without "!" there is no entry path to resolve against, so the call throws instead of treating
  // the archive itself as a directory.
  EXPECT_EQ(errorOf([] { IoUtils::resolve(Uri::parse("jar:file:/x.jar"), std::string_view("y")); }),
            "Invalid `jar:` URI (missing `!`): jar:file:/x.jar");
}

TEST(IoUtils, ResolveInsideFragmentPaths) {
  FragmentReader reader;
  Uri base = Uri::parse("package://example.com/birds@1.0.0#/a/b.vyl");
  // The fragment path is resolved like a file path: the directory of /a/b.vyl is /a, and ".."
  // leads from there to the root, giving /c.vyl. The package part stays untouched.
  EXPECT_EQ(IoUtils::resolve(reader, base, std::string_view("../c.vyl")).toString(), "package://example.com/birds@1.0.0#/c.vyl");
  EXPECT_EQ(IoUtils::resolve(reader, base, std::string_view("d/e.vyl")).toString(),
            "package://example.com/birds@1.0.0#/a/d/e.vyl");
  // An absolute reference leaves the package altogether, whatever the reader says about fragments.
  EXPECT_EQ(IoUtils::resolve(reader, base, std::string_view("https://x/y")).toString(), "https://x/y");
}

TEST(IoUtils, Names) {
  EXPECT_EQ(IoUtils::getNameWithoutExtension("/a/b/c.vyl"), "c");
  // Both kinds of separator end a directory, and only the last extension is removed.
  EXPECT_EQ(IoUtils::getNameWithoutExtension("C:\\a\\b.test.vyl"), "b.test");
  // The dot belongs to a directory, so it must not be taken for the start of an extension.
  EXPECT_EQ(IoUtils::getNameWithoutExtension("/a.b/c"), "c");
  // A name that is all extension gives an empty text, not an error.
  EXPECT_EQ(IoUtils::getNameWithoutExtension("/a/.vyl"), "");
  EXPECT_EQ(IoUtils::doInferModuleName(Uri::parse("vyl:base")), "base");
  // For an opaque URI the name is what follows the last dot, so "a.b" gives "b", whereas a file
  // name loses only its final extension: "archive.tar.vyl" gives "archive.tar".
  EXPECT_EQ(IoUtils::doInferModuleName(Uri::parse("vyl:a.b")), "b");
  EXPECT_EQ(IoUtils::doInferModuleName(Uri::parse("file:///a/archive.tar.vyl")), "archive.tar");
  EXPECT_EQ(IoUtils::takeLastSegment("a/b/c", '/'), "c");
  // Without a separator there is nothing to drop, and the whole text is returned.
  EXPECT_EQ(IoUtils::dropLastSegment("abc", '/'), "abc");
}

// An import is named from its URI text before it is resolved, a module from its key: both by
// one rule, so that a module's name is the same in its frames and in its syntax errors.
TEST(IoUtils, ImportsAndModulesAreNamedByOneRule) {
  for (auto [uri, name] : std::vector<std::pair<const char*, const char*>>{
           {"file:///a/b.vyl", "b"},
           {"file:///a/.vyl", ""},
           {"x:a.b", "b"},
           {"vyl:base", "base"},
           {"../x/y.vyl", "y"},
           {"a%20b.vyl", "a b"},
           {"jar:file:/x.jar!/dir/mod.vyl", "mod"},
           {"package://example.com/p@1.0.0#/d/m.vyl", "m"},
           {"projectpackage://example.com/p@1.0.0#/n.vyl", "n"}}) {
    // Names are taken from the decoded path, so "a%20b.vyl" gives "a b", and for package URIs from
    // the path in the fragment.
    EXPECT_EQ(ast::builder::AstBuilder::inferModuleName(uri), name) << uri;
  }
  EXPECT_EQ(IoUtils::inferModuleName(Uri::parse("file:///a/.vyl"), false), "");
  // With true the name is read from the path after "#": /d/m.vyl gives "m", the same answer the
  // table above expects from the import side.
  EXPECT_EQ(IoUtils::inferModuleName(Uri::parse("package://example.com/p@1.0.0#/d/m.vyl"), true), "m");
}

TEST(IoUtils, ValidateFileUri) {
  EXPECT_NO_THROW(IoUtils::validateFileUri(Uri::parse("file:/abs.vyl")));
  // A host is accepted by this check, though pathOf refuses to turn such a URI into a file path.
  EXPECT_NO_THROW(IoUtils::validateFileUri(Uri::parse("file://host/a")));
  try {
    IoUtils::validateFileUri(Uri::parse("file:relative/path.vyl"));
    FAIL();
  } catch (const util::UriSyntaxException& e) {
    EXPECT_EQ(e.input(), "file:relative/path.vyl");
    // The index is -1, which is no offset into the input: the complaint concerns the path as a
    // whole.
    EXPECT_EQ(e.index(), -1);
    EXPECT_EQ(e.reason(),
              "File URIs must have a path that starts with `/` (e.g. file:/path/to/my_module.vyl).\n"
              "To resolve relative paths, remove the scheme prefix (remove \"file:\").");
  }
}

TEST(IoUtils, TripleDotSyntax) {
  EXPECT_EQ(IoUtils::parseTripleDotPath(Uri::parse(".../a/b.vyl")), "a/b.vyl");
  // An empty text and nullopt mean different things: "..." alone is the syntax without a path,
  // while nullopt says the URI does not use the syntax at all.
  EXPECT_EQ(IoUtils::parseTripleDotPath(Uri::parse("...")), "");
  EXPECT_EQ(IoUtils::parseTripleDotPath(Uri::parse("./x.vyl")), std::nullopt);
  // The dots count only at the start of a URI without a scheme, not inside a path.
  EXPECT_EQ(IoUtils::parseTripleDotPath(Uri::parse("file:/.../x")), std::nullopt);
  // These begin with three dots but match neither permitted form, so they throw instead of passing
  // as ordinary relative paths. In ".../" the path after the slash is missing.
  for (const char* bad : {"....vyl", "...x", ".../"}) {
    try {
      IoUtils::parseTripleDotPath(Uri::parse(bad));
      FAIL() << bad;
    } catch (const util::UriSyntaxException& e) {
      EXPECT_EQ(e.reason(), "expected `...` or `.../path/to/my_module.vyl`");
    }
  }
}

TEST(IoUtils, DependencyNotation) {
  // The text is split at the first slash after "@", and the slash stays with the path. With no
  // slash the path is "/".
  EXPECT_EQ(IoUtils::parseDependencyNotation("@birds/parrot.vyl"), (std::pair<std::string, std::string>{"birds", "/parrot.vyl"}));
  EXPECT_EQ(IoUtils::parseDependencyNotation("@birds"), (std::pair<std::string, std::string>{"birds", "/"}));
  EXPECT_EQ(IoUtils::parseDependencyNotation("@a/b/c.vyl"), (std::pair<std::string, std::string>{"a", "/b/c.vyl"}));
  // An empty name is passed through, so a caller that needs one must check for it.
  EXPECT_EQ(IoUtils::parseDependencyNotation("@/x"), (std::pair<std::string, std::string>{"", "/x"}));
}

TEST(IoUtils, EncodePath) {
  EXPECT_EQ(IoUtils::encodePath(""), "");
  // A reserved character becomes its two-digit lower-case hex code in parentheses: "|" is 0x7c,
  // hence "(7c)".
  EXPECT_EQ(IoUtils::encodePath("a|b?c"), "a(7c)b(3f)c");
  // An opening parenthesis is doubled so that a literal one cannot be mistaken for the start of a
  // code.
  EXPECT_EQ(IoUtils::encodePath("(("), "((((");
  EXPECT_EQ(IoUtils::encodePath("C:\\x"), "C(3a)(5c)x");
  EXPECT_EQ(IoUtils::encodePath("name:8080/p"), "name(3a)8080/p");
  // Control characters are encoded with a leading zero, while non-ASCII letters and a closing
  // parenthesis stay as they are.
  EXPECT_EQ(IoUtils::encodePath("\t\"é)"), "(09)(22)é)");
}

TEST(IoUtils, Paths) {
  EXPECT_EQ(errorOf([] { IoUtils::toPath(Uri::parse("dir/m.vyl")); }), "Expected absolute URI, but got: dir/m.vyl");
  // An absolute URI with a scheme other than file has no path here and gives nullopt; only a
  // relative URI is an error.
  EXPECT_EQ(IoUtils::toPath(Uri::parse("https:/x")), std::nullopt);
  EXPECT_EQ(IoUtils::toPath(Uri::parse("file:/a%20b/c")), std::filesystem::path("/a b/c"));
  EXPECT_EQ(errorOf([] { IoUtils::pathOf(Uri::parse("file://host/a")); }), "URI has an authority component");
  // A file name keeps its bytes: a decomposed "é" ("e" and U+0301) is not composed, nor the reverse.
  EXPECT_EQ(IoUtils::pathOf(Uri::parse("file:/d/e\xCC\x81.txt")), std::filesystem::path("/d/e\xCC\x81.txt"));
  EXPECT_EQ(IoUtils::pathOf(Uri::parse("file:/d/\xC3\xA9%20x.txt")), std::filesystem::path("/d/\xC3\xA9 x.txt"));
  EXPECT_EQ(IoUtils::toNormalizedPathString("dir\\sub\\m.vyl"), "dir/sub/m.vyl");
  // The path comes first and the directory it is measured from second.
  EXPECT_EQ(IoUtils::relativize("/a/b/c", "/a"), std::filesystem::path("b/c"));
  EXPECT_EQ(IoUtils::relativize("/a/x", "/a/b"), std::filesystem::path("../x"));
  EXPECT_EQ(IoUtils::relativize("/a/b/c", "/a/./b"), std::filesystem::path("c"));
  // The base is normalized before the comparison: "/a/b/c/.." is "/a/b", from which the path is
  // "c".
  EXPECT_EQ(IoUtils::relativize("/a/b/c", "/a/b/c/.."), std::filesystem::path("c"));
  // Both sides name the same directory once "." and the trailing slash are gone, and the answer is
  // then ".", not an empty path.
  EXPECT_EQ(IoUtils::relativize("/a/./b", "/a/b/"), std::filesystem::path("."));
  EXPECT_EQ(IoUtils::getDefaultModuleCacheDir().filename(), "cache");
  EXPECT_EQ(IoUtils::getVylHomeDir().filename(), ".vyl");
}

TEST(IoUtils, ReadingRefusesHttpAndUnknownSchemes) {
  // The scheme is recognized in any case, but the message repeats the URI as it was written.
  EXPECT_EQ(errorOf([] { IoUtils::readBytes(Uri::parse("HTTP:/x")); }), "Should use HTTP client to GET HTTP:/x");
  EXPECT_EQ(errorOf([] { IoUtils::readBytes(Uri::parse("ftp://h/x")); }), "Unsupported protocol: ftp");
  EXPECT_THROW(IoUtils::readBytes(Uri::parse("file:/no/such/file.vyl")), util::FileNotFoundError);
  EXPECT_EQ(errorOf([] { IoUtils::readClassPathResourceAsString("/org/vyl/core/stdlib/nope.vyl"); }),
            "Cannot find class path resource `/org/vyl/core/stdlib/nope.vyl`.");
  // Searching the text for a word shows that the lookup returned real contents and not merely an
  // empty string.
  EXPECT_NE(IoUtils::readClassPathResourceAsString("/org/vyl/core/stdlib/base.vyl").find("module"), std::string::npos);
}

// A file that opens but whose reads fail (the system answers this one with an I/O error) is an
// I/O failure of the read, which module and resource loading report as such.
TEST(IoUtils, AReadThatFailsIsAnIoError) {
  // The file exists only where the system offers /proc. Its offsets are memory addresses, and
  // address 0 is normally unmapped, so opening succeeds and the first read fails.
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc on this system";
  EXPECT_EQ(errorOf([] { IoUtils::readFile("/proc/self/mem"); }), "Error reading /proc/self/mem");
  EXPECT_THROW(IoUtils::readBytes(Uri::parse("file:///proc/self/mem")), util::IoError);
}

// A source that never ends: the read stops past its limit, and a cancelled evaluation ends it.
class EndlessZeros : public std::streambuf {
 protected:
  // The stream calls this whenever its buffer is used up. Offering the same zeroed block again
  // makes the source endless, and the returned 0 is the block's first character, distinct from the
  // end-of-file value.
  int_type underflow() override {
    setg(block_, block_, block_ + sizeof block_);
    return 0;
  }
  char block_[4096] = {};
};

TEST(IoUtils, AReadThatNeverEndsStops) {
  EndlessZeros zeros;
  std::istream in(&zeros);
  std::string out;
  // False reports that the limit was passed. What had been read stays in the output, which is
  // therefore longer than the limit and not cut to it.
  EXPECT_FALSE(IoUtils::readRest(in, out, 1000000));
  EXPECT_GT(out.size(), 1000000u);
  EXPECT_EQ(out.find_first_not_of('\0'), std::string::npos);

  // The flag is set before the read begins, so no second thread is needed. It is declared before
  // the scope that holds its address and so outlives it. The scope must come after the limited
  // read above, which would otherwise be cancelled too.
  std::atomic<bool> cancelled{true};
  runtime::Cancellation::Scope scope(&cancelled);
  std::vector<uint8_t> bytes;
  // No limit is passed, so it is the cancellation that has to end this read of the same stream.
  EXPECT_THROW(IoUtils::readRest(in, bytes), runtime::VmCancelledException);
}

// Blocks of a long source are read whole, in order, and the last short one too.
TEST(IoUtils, ReadRestKeepsEveryByte) {
  std::string text;
  // The letters repeat every 26 bytes, which no power of two is a multiple of, so losing or
  // swapping blocks of such a size shifts the pattern and shows in the comparison.
  for (int i = 0; i < 200000; ++i) text += static_cast<char>('a' + i % 26);
  std::istringstream in(text);
  // Earlier contents must be replaced, not appended to.
  std::string out = "old";
  EXPECT_TRUE(IoUtils::readRest(in, out));
  EXPECT_EQ(out, text);
}

TEST(IoUtils, Utf8Decoding) {
  // Each malformed piece becomes one U+FFFD (EF BF BD): the lone FF gives one, and the cut-off
  // pair E2 82 gives one, not two. The literal is split after \xFF because the "b" would otherwise
  // be read as another hex digit.
  EXPECT_EQ(IoUtils::decodeUtf8(std::string_view("a\xFF" "b\xE2\x82")), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(IoUtils::decodeUtf8(std::string_view("\xEF\xBB\xBFx")), "\xEF\xBB\xBFx");  // a byte-order mark stays
  // The strict form throws instead of replacing, and the offset is that of the first byte of the
  // bad sequence: "a" is at 0, C3 at 1.
  EXPECT_EQ(errorOf([] { IoUtils::decodeUtf8Strict("a\xC3"); }), "Malformed UTF-8 input at byte offset 1");
  // ASCII is passed over a word at a time: a sequence at any place in or across a word, and at
  // the very end, is still decoded or replaced on its own.
  for (size_t before = 0; before <= 17; ++before) {
    for (size_t after : {size_t{0}, size_t{3}, size_t{9}}) {
      std::string head(before, 'x'), tail(after, 'y');
      EXPECT_EQ(IoUtils::decodeUtf8(head + "\xC3\xA9" + tail), head + "\xC3\xA9" + tail) << before << " " << after;
      EXPECT_EQ(IoUtils::decodeUtf8(head + "\xF0\x9F\x98\x80" + tail), head + "\xF0\x9F\x98\x80" + tail);
      EXPECT_EQ(IoUtils::decodeUtf8(head + "\xFF" + tail), head + "\xEF\xBF\xBD" + tail) << before << " " << after;
      EXPECT_EQ(IoUtils::decodeUtf8(head + "\xE2\x82" + tail), head + "\xEF\xBF\xBD" + tail);
      // Mixes valid and malformed bytes: the é is kept, then the stray continuation byte 80 and
      // the unfinished C3 each get a replacement of their own.
      EXPECT_EQ(IoUtils::decodeUtf8(head + "\xC3\xA9\x80\xC3" + tail), head + "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD" + tail);
    }
  }
}

TEST(IoUtils, HeaderNameRules) {
  // Names are matched without regard to case. Reserved names must match as a whole, so "Hostname"
  // passes, and reserved prefixes only at the start, so "X-Proxy-Id" passes. A space, a comma or
  // an empty name breaks the syntax, while the punctuation in the last row is permitted.
  struct Case {
    const char* name;
    const char* error;  // empty: accepted
  } cases[] = {
      {"HOST", "HTTP header `HOST` is a reserved header."},
      {"Content-Length", "HTTP header `Content-Length` is a reserved header."},
      {"TE", "HTTP header `TE` is a reserved header."},
      {"Hostname", ""},
      {"Proxy-Authorization", "HTTP header `Proxy-Authorization` starts with a reserved header prefix."},
      {"SEC-X", "HTTP header `SEC-X` starts with a reserved header prefix."},
      {"X-Proxy-Id", ""},
      {"X Custom", "HTTP header `X Custom` has invalid syntax."},
      {"a,b", "HTTP header `a,b` has invalid syntax."},
      {"", "HTTP header `` has invalid syntax."},
      {"!#$%&'*+-.^_|~`", ""},
  };
  for (const auto& c : cases) {
    std::string error = errorOf([&] { IoUtils::validateHeaderName(c.name); });
    // An empty expected error stands for the marker errorOf returns when nothing was thrown.
    EXPECT_EQ(error, *c.error ? c.error : "(no error)") << c.name;
  }
}

TEST(IoUtils, HeaderValueRules) {
  EXPECT_NO_THROW(IoUtils::validateHeaderValue(""));
  EXPECT_NO_THROW(IoUtils::validateHeaderValue("café\tx"));
  // The limit is inclusive: 4096 characters pass, and 4097 below is the first length refused.
  EXPECT_NO_THROW(IoUtils::validateHeaderValue(std::string(4096, 'a')));
  // Characters beyond ASCII are not refused as such: é (U+00E9) passes above, but € (U+20AC) does
  // not.
  EXPECT_EQ(errorOf([] { IoUtils::validateHeaderValue("€"); }), "HTTP header value `€` has invalid syntax.");
  EXPECT_EQ(errorOf([] { IoUtils::validateHeaderValue("a\nb"); }), "HTTP header value `a\nb` has invalid syntax.");
  std::string tooLong(4097, 'a');
  EXPECT_EQ(errorOf([&] { IoUtils::validateHeaderValue(tooLong); }),
            "HTTP Header value is invalid because it is longer than 4096 characters. Value: `" + tooLong + "`");
  // The syntax test comes first.
  EXPECT_EQ(errorOf([&] { IoUtils::validateHeaderValue(tooLong + "\n"); }),
            "HTTP header value `" + tooLong + "\n` has invalid syntax.");
}

TEST(IoUtils, RewriteRules) {
  EXPECT_NO_THROW(IoUtils::validateRewriteRule(Uri::parse("https://example.com/foo/")));
  // The closing slash is looked for at the end of the whole URI text, so one that ends the query
  // satisfies the rule.
  EXPECT_NO_THROW(IoUtils::validateRewriteRule(Uri::parse("http://h/?q=/")));
  // The prefix test is case-sensitive, unlike HttpUtils::isHttpUrl, which accepts "HTTPS".
  EXPECT_EQ(errorOf([] { IoUtils::validateRewriteRule(Uri::parse("HTTPS://example.com/")); }),
            "Rewrite rule must start with 'http://' or 'https://', but was 'HTTPS://example.com/'");
  EXPECT_EQ(errorOf([] { IoUtils::validateRewriteRule(Uri::parse("https://example.com/foo")); }),
            "Rewrite rule must end with '/', but was 'https://example.com/foo'");
}

}  // namespace
