// Digests and Base64, the path resolver, import cycles, whitespace helpers, HTTP status and port rules, path elements.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/module/path_element.h"
#include "core/util/byte_array_utils.h"
#include "core/util/http_utils.h"
#include "core/util/import_graph_utils.h"
#include "core/util/io_errors.h"
#include "core/util/path_resolver.h"
#include "core/util/string_utils.h"

using namespace vyl::core;
using util::Uri;

namespace {

TEST(ByteArrayUtils, EncodingsAndDigests) {
  using B = util::ByteArrayUtils;
  // The inputs of zero to four bytes cover every remainder modulo 3: one byte left over gives two
  // characters and "==", two give three characters and "=", and none gives no padding.
  EXPECT_EQ(B::base64(B::of("")), "");
  EXPECT_EQ(B::base64(B::of("f")), "Zg==");
  EXPECT_EQ(B::base64(B::of("fo")), "Zm8=");
  EXPECT_EQ(B::base64(B::of("foo")), "Zm9v");
  EXPECT_EQ(B::base64(B::of("foob")), "Zm9vYg==");
  // 0 and 15 need a leading zero ("00", "0f"), and 255 has its top bit set, so it must be handled
  // as unsigned to give "ff".
  const uint8_t bytes[] = {0, 15, 16, 255};
  EXPECT_EQ(B::toHex(bytes), "000f10ff");
  EXPECT_EQ(B::md5(B::of("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(B::sha1(B::of("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(B::sha256(B::of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The integer is the first eight digest bytes read as a little-endian signed 64-bit number: ba
  // 78 16 bf 8f 01 cf ea becomes 0xeacf018fbf1678ba, whose top bit makes it negative.
  EXPECT_EQ(B::sha256Int(B::of("abc")), -1527000031757436742);
}

TEST(PathResolver, PosixAndWindows) {
  const auto& posix = util::PathResolver::posix();
  const auto& windows = util::PathResolver::windows();
  Uri base = Uri::parse("file:///home/u/proj/");
  // The result is normalized, so the trailing slash of the base directory does not survive.
  EXPECT_EQ(posix.resolvePath(base, "./"), "/home/u/proj");
  EXPECT_EQ(posix.resolvePath(base, "../lib"), "/home/u/lib");
  EXPECT_EQ(posix.resolvePath(base, "/opt/x"), "/opt/x");
  EXPECT_EQ(posix.resolvePath(base, "."), "/home/u/proj");
  // A ".." at the root is dropped: "/a/.." is "/", the second ".." stays there, and "b" gives
  // "/b".
  EXPECT_EQ(posix.normalize("/a/../../b"), "/b");
  // On POSIX a backslash is an ordinary file name character, so it neither splits the path nor is
  // rewritten.
  EXPECT_EQ(posix.resolvePath(base, "a\\b"), "/home/u/proj/a\\b");
  Uri wbase = Uri::parse("file:///C:/Users/u/proj/");
  EXPECT_EQ(windows.resolvePath(wbase, "sub/dir"), "C:\\Users\\u\\proj\\sub\\dir");
  // A path that begins with one backslash is rooted but names no drive, so the drive comes from
  // the base.
  EXPECT_EQ(windows.resolvePath(wbase, "\\tools"), "C:\\tools");
  EXPECT_EQ(windows.normalize("D:\\data\\..\\x"), "D:\\x");
  EXPECT_EQ(windows.normalize("C:\\..\\x"), "C:\\x");
  // The authority of a file URI becomes the server of a UNC path, and the first path segment its
  // share.
  EXPECT_EQ(windows.resolvePath(Uri::parse("file://server/share/p/"), "x"), "\\\\server\\share\\p\\x");
  // A server alone is left as it is, while a server with a share is a root and gains a closing
  // backslash.
  EXPECT_EQ(windows.normalize("\\\\server"), "\\\\server");
  EXPECT_EQ(windows.normalize("\\\\server\\share"), "\\\\server\\share\\");
  EXPECT_TRUE(windows.isAbsolute("c:/x"));
  EXPECT_EQ(windows.normalize("c:/x"), "c:\\x");
  // A lower-case drive in a URI path keeps its leading separator, unlike "/C:/" above, although
  // the plain text "c:/x" counts as absolute.
  EXPECT_EQ(windows.resolvePath(Uri::parse("file:///c:/x/"), "y"), "\\c:\\x\\y");
  EXPECT_EQ(windows.normalize("C:\\a\\b\\."), "C:\\a\\b");
}

TEST(ImportGraphUtils, Cycles) {
  auto u = [](const char* s) { return Uri::parse(s); };
  // Turns the URIs into text so that a failed comparison prints readable names and the expected
  // lists can be written as literals.
  auto names = [](const std::vector<std::vector<Uri>>& cycles) {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : cycles) {
      out.emplace_back();
      for (const auto& x : c) out.back().push_back(x.toString());
    }
    return out;
  };
  using Names = std::vector<std::vector<std::string>>;
  util::ImportGraphUtils::Imports none{{u("file:/a"), {u("file:/b")}}, {u("file:/b"), {}}};
  EXPECT_TRUE(util::ImportGraphUtils::findImportCycles(none).empty());
  util::ImportGraphUtils::Imports self{{u("file:/a"), {u("file:/a")}}};
  EXPECT_EQ(names(util::ImportGraphUtils::findImportCycles(self)), (Names{{"file:/a"}}));
  // The ring is expected once, beginning at a, and not once more for each of b and c.
  util::ImportGraphUtils::Imports ring{{u("file:/a"), {u("file:/b")}}, {u("file:/b"), {u("file:/c")}}, {u("file:/c"), {u("file:/a")}}};
  EXPECT_EQ(names(util::ImportGraphUtils::findImportCycles(ring)), (Names{{"file:/a", "file:/b", "file:/c"}}));
  // The imports a-b, b-a, b-c and c-b make two cycles that share b. Each is listed once, and the
  // second begins at c.
  util::ImportGraphUtils::Imports twoPairs{
      {u("file:/a"), {u("file:/b")}}, {u("file:/b"), {u("file:/a"), u("file:/c")}}, {u("file:/c"), {u("file:/b")}}};
  EXPECT_EQ(names(util::ImportGraphUtils::findImportCycles(twoPairs)), (Names{{"file:/a", "file:/b"}, {"file:/c", "file:/b"}}));
  // The search from b meets a's self-import first and gives up before reaching b again.
  util::ImportGraphUtils::Imports cut{{u("file:/a"), {u("file:/a"), u("file:/b")}}, {u("file:/b"), {u("file:/a")}}};
  EXPECT_EQ(names(util::ImportGraphUtils::findImportCycles(cut)), (Names{{"file:/a"}}));
}

TEST(StringUtils, Whitespace) {
  using S = util::StringUtils;
  EXPECT_TRUE(S::isBlank(u""));
  // The ideographic space and the no-break space count as whitespace, but the zero-width space
  // below does not.
  EXPECT_TRUE(S::isBlank(u"\u3000\u00a0"));
  EXPECT_FALSE(S::isBlank(u"\u200b"));
  EXPECT_EQ(S::trimStart(u"\t\n\u2028x "), u"x ");
  EXPECT_EQ(S::trimEnd(u" \t "), u"");
  // Despite the name, the result is one past the last non-whitespace character: "b" is at index 1
  // and the answer is 2, which can serve directly as an end position.
  EXPECT_EQ(S::lastIndexOfNonWhitespace(u"ab  "), 2u);
  EXPECT_FALSE(S::isWhitespace(u'\u180e'));
  EXPECT_FALSE(S::isWhitespace(u'\ufeff'));
  int count = 0;
  // Counting over all 16-bit values catches a character wrongly added or lost that the single
  // checks miss. The counter is 32 bits wide because a char16_t would wrap to 0 after 0xFFFF and
  // the loop would not end.
  for (uint32_t c = 0; c <= 0xFFFF; ++c) count += S::isWhitespace(static_cast<char16_t>(c));
  EXPECT_EQ(count, 25);
}

TEST(SmallHelpers, ArraysPairsAndJoining) {
  std::vector<int32_t> base{1, 2};
  EXPECT_EQ(util::ArrayUtils::append({}, 5), (std::vector<int32_t>{5}));
  EXPECT_EQ(util::ArrayUtils::append(base, 3, 4), (std::vector<int32_t>{1, 2, 3, 4}));
  // Appending returns a new vector, so the source must still hold its two items.
  EXPECT_EQ(base, (std::vector<int32_t>{1, 2}));
  util::Pair<std::string, std::string> p{"a", "b"}, q{"a", "b"};
  EXPECT_EQ(p, q);
  // Equal pairs must hash alike, or a hash table would fail to find one by the other.
  EXPECT_EQ(p.hash(), q.hash());
  EXPECT_EQ((util::Pair<int, int>{1, 2}.toString()), "Pair(1, 2)");
  for (auto [items, expected] : {std::pair<std::vector<std::string>, std::string>{{"x", "y", "z"}, "x\ny\nz"},
                                 {{"x"}, "x"},
                                 {{}, ""}}) {
    util::AnsiStringBuilder builder(false);
    // The separator goes only between items, so one item has none and an empty list leaves the
    // builder empty. The callback writes each item into the same builder.
    util::StringUtils::joinToStringBuilder(builder, items, "\n", [&](const std::string& s) { builder.append(s); });
    EXPECT_EQ(builder.toString(), expected);
  }
}

TEST(HttpUtils, StatusSchemeAndPort) {
  http::HttpResponse ok{200, Uri::parse("https://h/x"), {}, {}};
  EXPECT_NO_THROW(util::HttpUtils::checkHasStatusCode200(ok));
  http::HttpResponse missing{404, Uri::parse("https://h/x"), {}, {}};
  try {
    util::HttpUtils::checkHasStatusCode200(missing);
    // FAIL records the failure and returns from the test; it is reached only if the call above did
    // not throw.
    FAIL();
  } catch (const util::IoError& e) {
    EXPECT_STREQ(e.what(), "Received unexpected status code `404` when making request `GET https://h/x`.");
  }
  // The scheme is compared without regard to case, and a relative URI, having no scheme, is not an
  // HTTP URL.
  EXPECT_TRUE(util::HttpUtils::isHttpUrl(Uri::parse("HTTPS://x")));
  EXPECT_FALSE(util::HttpUtils::isHttpUrl(Uri::parse("x/y")));
  // 65535 is the highest port accepted. Only the port changes: path, query and fragment are
  // carried over.
  EXPECT_EQ(util::HttpUtils::setPort(Uri::parse("http://h/p?q#f"), 65535).toString(), "http://h:65535/p?q#f");
  // These are the values just outside the range on either side, and the exception text is nothing
  // but the rejected number.
  for (int port : {65536, -1}) {
    try {
      util::HttpUtils::setPort(Uri::parse("http://h/"), port);
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::to_string(port));
    }
  }
}

TEST(PathElement, OrderTextAndTree) {
  std::vector<module::PathElement> elements{{"b", true}, {"B", false}, {"a", false}, {"A", true}};
  // Files sort before directories, and names within each group by code unit, so "B" (66) precedes
  // "a" (97). That gives the files B, a and then the directories A, b.
  std::stable_sort(elements.begin(), elements.end(), module::PathElement::comparator);
  EXPECT_EQ(elements[0].name(), "B");
  EXPECT_EQ(elements[1].name(), "a");
  EXPECT_EQ(elements[2].name(), "A");
  EXPECT_EQ(elements[3].name(), "b");
  EXPECT_EQ(module::PathElement("x", true).toString(), "PathElement{name='x', isDirectory=true}");
  // UTF-16 order: U+FF21 sorts after the surrogate pair of U+1F600, unlike byte order.
  EXPECT_GT(module::compareUtf16("\uFF21", "\U0001F600"), 0);

  module::TreePathElement root("", true);
  auto* a = root.putIfAbsent("a", std::make_unique<module::TreePathElement>("a", true));
  root.putIfAbsent("b", std::make_unique<module::TreePathElement>("b", false));
  // The name is taken, so the first element stays and is returned; the new one is not added even
  // though its directory flag differs.
  EXPECT_EQ(root.putIfAbsent("a", std::make_unique<module::TreePathElement>("a", false)), a);
  EXPECT_EQ(root.getElement("/"), &root);
  // Dot segments are resolved before the lookup: "/a/../b" is looked up as "/b".
  EXPECT_EQ(root.getElement("/a/../b")->name(), "b");
  EXPECT_EQ(root.getElement("/a/c"), nullptr);
  // Empty text finds nothing; only "/" names the root.
  EXPECT_EQ(root.getElement(""), nullptr);
  EXPECT_EQ(root.getChildrenValues().size(), 2u);
  // A tree element without children equals a plain element with the same name and directory flag.
  EXPECT_EQ(module::TreePathElement("x", true), module::PathElement("x", true));
}

}  // namespace
