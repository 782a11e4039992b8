// The URI class: parse errors with their indexes, components, quoting, resolution tables, normalisation, order.
#include "core/util/uri.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/util/io_utils.h"

using vyl::core::util::IoUtils;
using vyl::core::util::Uri;
using vyl::core::util::UriSyntaxException;

namespace {

std::string parseError(const std::string& text) {
  try {
    Uri::parse(text);
  } catch (const UriSyntaxException& e) {
    return e.message();
  }
  return "(parsed)";
}

TEST(Uri, ParseErrorsCarryReasonAndIndex) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"x:a b", "Illegal character in opaque part at index 3: x:a b"},
      {":x", "Expected scheme name at index 0: :x"},
      {"foo:", "Expected scheme-specific part at index 4: foo:"},
      {"1a:b", "Illegal character in scheme name at index 0: 1a:b"},
      {"a b", "Illegal character in path at index 1: a b"},
      {"http://a/b c", "Illegal character in path at index 10: http://a/b c"},
      {"http://a/%zz", "Malformed escape pair at index 9: http://a/%zz"},
      {"file:/a#b#c", "Illegal character in fragment at index 9: file:/a#b#c"},
      {"http://", "Expected authority at index 7: http://"},
      {"http://[::1/x", "Expected closing bracket for IPv6 address at index 11: http://[::1/x"},
      {"http://a b/", "Illegal character in authority at index 7: http://a b/"},
      {"é b", "Illegal character in path at index 1: é b"},  // the index counts UTF-16 units
  };
  for (const auto& c : cases) EXPECT_EQ(parseError(c.text), c.message) << c.text;
}

TEST(Uri, Components) {
  Uri u = Uri::parse("https://us%20er@Example.COM:8443/a%20b/c?q=1%262#frag%21");
  EXPECT_EQ(u.scheme(), "https");
  EXPECT_EQ(u.rawUserInfo(), "us%20er");
  EXPECT_EQ(u.userInfo(), "us er");
  EXPECT_EQ(u.host(), "Example.COM");
  EXPECT_EQ(u.port(), 8443);
  EXPECT_EQ(u.rawPath(), "/a%20b/c");
  EXPECT_EQ(u.path(), "/a b/c");
  EXPECT_EQ(u.query(), "q=1&2");
  EXPECT_EQ(u.fragment(), "frag!");
  EXPECT_FALSE(u.isOpaque());

  Uri opaque = Uri::parse("vyl:base");
  EXPECT_TRUE(opaque.isOpaque());
  EXPECT_FALSE(opaque.hasPath());
  EXPECT_EQ(opaque.schemeSpecificPart(), "base");

  // An empty authority is no authority, but the text keeps its three slashes.
  Uri triple = Uri::parse("file:///a/b.vyl");
  EXPECT_FALSE(triple.rawAuthority().has_value());
  EXPECT_EQ(triple.schemeSpecificPart(), "///a/b.vyl");
  EXPECT_EQ(triple.toString(), "file:///a/b.vyl");
  EXPECT_EQ(triple, Uri::parse("file:/a/b.vyl"));

  // An authority that is no server falls back to a registry name.
  Uri registry = Uri::parse("http://1.2.3/x");
  EXPECT_EQ(registry.rawAuthority(), "1.2.3");
  EXPECT_FALSE(registry.host().has_value());

  Uri v6 = Uri::parse("http://[::1]:80/");
  EXPECT_EQ(v6.host(), "[::1]");
  EXPECT_EQ(v6.port(), 80);

  // Visible non-ASCII characters stand unescaped; decoding replaces malformed UTF-8.
  EXPECT_EQ(Uri::parse("file:/caf%C3%A9/é").path(), "/café/é");
  EXPECT_EQ(Uri::parse("file:/%FF").path(), "/\xEF\xBF\xBD");
}

TEST(Uri, SevenPartConstructorQuotes) {
  EXPECT_EQ(Uri::fromComponents(std::nullopt, std::nullopt, std::nullopt, -1, "a b%#?\\.vyl", std::nullopt, std::nullopt)
                .toString(),
            "a%20b%25%23%3F%5C.vyl");
  EXPECT_EQ(Uri::fromComponents("file", std::nullopt, "", -1, "/x y", std::nullopt, "f g").toString(), "file:///x%20y#f%20g");
  // Non-ASCII space and control characters are escaped as UTF-8, other letters kept.
  EXPECT_EQ(Uri::fromComponents(std::nullopt, std::nullopt, std::nullopt, -1, "é\u00a0", std::nullopt, std::nullopt).toString(),
            "é%C2%A0");
  try {
    Uri::fromComponents("file", std::nullopt, std::nullopt, -1, "rel", std::nullopt, std::nullopt);
    FAIL();
  } catch (const UriSyntaxException& e) {
    EXPECT_EQ(e.message(), "Relative path in absolute URI: file:rel");
  }
}

struct ResolveCase {
  const char* ref;
  const char* expected;
};

// Every example of RFC 3986 section 5.4, resolved as parsed references by the generic (RFC 2396)
// rules the language keeps. Where the results differ from RFC 3986 the RFC's answer is noted.
TEST(Uri, ResolutionOfRfc3986Examples) {
  Uri base = Uri::parse("http://a/b/c/d;p?q");
  ResolveCase normal[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/?y"},  // RFC 3986: http://a/b/c/d;p?y
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/"},  // RFC 3986: http://a/b/c/d;p?q
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
  };
  ResolveCase abnormal[] = {
      {"../../../g", "http://a/../g"},        // RFC 3986: http://a/g
      {"../../../../g", "http://a/../../g"},  // RFC 3986: http://a/g
      {"/./g", "http://a/./g"},               // RFC 3986: http://a/g
      {"/../g", "http://a/../g"},             // RFC 3986: http://a/g
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},  // a reference with a scheme stands as it is (the strict reading)
  };
  for (const auto& c : normal) EXPECT_EQ(base.resolve(Uri::parse(c.ref)).toString(), c.expected) << c.ref;
  for (const auto& c : abnormal) EXPECT_EQ(base.resolve(Uri::parse(c.ref)).toString(), c.expected) << c.ref;
}

// The same examples written as import texts: a text that is not URI-like is a path, so "?", "#"
// and the like are characters of a file name there, escaped.
TEST(Uri, ResolutionOfImportTexts) {
  Uri base = Uri::parse("http://a/b/c/d;p?q");
  ResolveCase cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/%3Fy"},
      {"#s", "http://a/b/c/%23s"},
      {"g?y#s", "http://a/b/c/g%3Fy%23s"},
      {"", "http://a/b/c/"},
      {"../../g", "http://a/g"},
      {"g h", "http://a/b/c/g%20h"},
  };
  for (const auto& c : cases) EXPECT_EQ(IoUtils::resolve(base, std::string_view(c.ref)).toString(), c.expected) << c.ref;
}

TEST(Uri, OpaqueAndFragmentResolution) {
  Uri opaque = Uri::parse("vyl:base");
  EXPECT_EQ(opaque.resolve(Uri::parse("x.vyl")).toString(), "x.vyl");
  Uri withFragment = Uri::parse("file:/a/b.vyl#one");
  EXPECT_EQ(withFragment.resolve(Uri::parse("#two")).toString(), "file:/a/b.vyl#two");
  EXPECT_EQ(withFragment.resolve(Uri::parse("#one")).toString(), "file:/a/b.vyl#one");
}

TEST(Uri, Normalize) {
  ResolveCase cases[] = {
      {"file:/a/./b/../c", "file:/a/c"},
      {"file:/a//b///c", "file:/a/b/c"},
      {"file:/a/b/.", "file:/a/b/"},
      {"file:/a/b/..", "file:/a/"},
      {"file:/../a", "file:/../a"},
      {"a/../../b", "../b"},
      {"./a:b", "./a:b"},
      {"x/../a:b", "./a:b"},  // a colon in the first segment must not read as a scheme
      {"env:X", "env:X"},
      // Dots written as escapes are dots: "%2E%2E" climbs like "..", in either case.
      {"file:/a/d/%2E%2E/s.txt", "file:/a/s.txt"},
      {"file:/a/d/.%2e/%2E/s.txt", "file:/a/s.txt"},
      {"file:/a/d/%2E./s.txt", "file:/a/s.txt"},
      {"file:/a/%2E%2E%2E/%2Ex/%2F", "file:/a/%2E%2E%2E/%2Ex/%2F"},
      // The path inside an archive, and the archive's own URI.
      {"jar:file:/x.zip!/sub/../m.vyl", "jar:file:/x.zip!/m.vyl"},
      {"jar:file:/a/../x.zip!/./a//b.vyl#f", "jar:file:/x.zip!/a/b.vyl#f"},
      {"jar:file:///a/%2E%2E/x.zip!/m.vyl", "jar:file:/x.zip!/m.vyl"},
      {"jar:file:///a/x.zip!/m.vyl", "jar:file:///a/x.zip!/m.vyl"},
      {"jar:file:/x.zip!/../m.vyl", "jar:file:/x.zip!/../m.vyl"},
      {"jar:file:/x.zip!sub/../m.vyl", "jar:file:/x.zip!sub/../m.vyl"},
      {"jar:file:/x.zip/../m.vyl", "jar:file:/x.zip/../m.vyl"},
  };
  for (const auto& c : cases) EXPECT_EQ(Uri::parse(c.ref).normalize().toString(), c.expected) << c.ref;
}

TEST(Uri, Relativize) {
  Uri base = Uri::parse("http://h/x/");
  EXPECT_EQ(base.relativize(Uri::parse("http://h/x/p/q?r")).toString(), "p/q?r");
  EXPECT_EQ(base.relativize(Uri::parse("http://h:1/x/p")).toString(), "http://h:1/x/p");
  EXPECT_EQ(base.relativize(Uri::parse("http://h/y/p")).toString(), "http://h/y/p");
  EXPECT_EQ(base.relativize(Uri::parse("HTTP://h/x/p")).toString(), "p");
}

TEST(Uri, EqualityAndHash) {
  EXPECT_EQ(Uri::parse("HTTP://Host/a%2f"), Uri::parse("http://host/a%2F"));
  EXPECT_EQ(Uri::parse("HTTP://Host/a%2f").hash(), Uri::parse("http://host/a%2F").hash());
  EXPECT_NE(Uri::parse("http://host/A"), Uri::parse("http://host/a"));
  EXPECT_NE(Uri::parse("vyl:base"), Uri::parse("vyl:/base"));
  EXPECT_NE(Uri::parse("file:/a"), Uri::parse("file:/a#"));
}

TEST(Uri, StandardOrder) {
  std::vector<std::string> texts = {"vyl:base", "file:/b", "FILE:/a", "a/b", "http://b/x", "http://A/y",
                                    "http://a:80/x", "file:/a?q", "env:X", "file:/a#f"};
  std::vector<Uri> uris;
  for (const auto& t : texts) uris.push_back(Uri::parse(t));
  std::stable_sort(uris.begin(), uris.end(), [](const Uri& a, const Uri& b) { return a.compareTo(b) < 0; });
  std::vector<std::string> sorted;
  for (const auto& u : uris) sorted.push_back(u.toString());
  // No scheme first; schemes without case; hierarchical before opaque; hosts without case, then
  // the port; an absent part before a present one.
  EXPECT_EQ(sorted, (std::vector<std::string>{"a/b", "env:X", "FILE:/a", "file:/a#f", "file:/a?q", "file:/b",
                                              "http://A/y", "http://a:80/x", "http://b/x", "vyl:base"}));
}

TEST(Uri, AsciiForm) {
  EXPECT_EQ(Uri::parse("file:/café").toAsciiString(), "file:/caf%C3%A9");
  // NFC first: "e" with a combining acute becomes one character.
  EXPECT_EQ(Uri::parse("file:/cafe\u0301").toAsciiString(), "file:/caf%C3%A9");
}

TEST(Uri, CreateGivesArgumentErrors) {
  try {
    Uri::create("x:a b");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Illegal character in opaque part at index 3: x:a b");
  }
}

}  // namespace
