// Package URIs: the order of the parser's checks, the derived names and addresses, canonical forms and asset URIs.
#include <gtest/gtest.h>

#include "core/packages/package_services.h"
#include "core/packages/package_uri.h"
#include "core/util/uri.h"

namespace vyl::core::packages {
namespace {

using util::Uri;
using util::UriSyntaxException;

// Parses package URIs from text and checks what comes out: derived names and addresses,
// conversions between schemes, canonical forms, asset URIs, or the error. The helper turns a parse
// into text that can be compared, giving the rejection reason or "(parsed)", and also checks that
// the error carries the whole input. Tests whose expected error input differs from the text, or
// that call another function, catch the exception themselves. The tests share no state and can run
// in any order.
std::string reasonOf(const std::string& text) {
  try {
    PackageUri::parse(text);
  } catch (const UriSyntaxException& e) {
    EXPECT_EQ(e.input(), text);
    return e.reason();
  }
  return "(parsed)";
}

TEST(PackageUriTest, AcceptedFormsAndWhatTheyDerive) {
  PackageUri p = PackageUri::parse("package://example.com/a/b@1.2.3");
  EXPECT_EQ(p.pathWithoutVersion(), "/a/b");
  EXPECT_EQ(p.version().toString(), "1.2.3");
  EXPECT_FALSE(p.checksums());
  EXPECT_EQ(p.getDisplayName(), "package://example.com/a/b@1.2.3");
  EXPECT_EQ(p.getMetadataRequestUri().toString(), "https://example.com/a/b@1.2.3");
  // The canonical form keeps only the major version, so 1.2.3 becomes 1 and releases with the same
  // major compare equal.
  EXPECT_EQ(CanonicalPackageUri::fromPackageUri(p).toString(), "package://example.com/a/b@1");

  PackageUri pinned = PackageUri::parse("package://example.com/a/b@1.2.3::sha256:abc");
  EXPECT_EQ(pinned.version().toString(), "1.2.3");
  // The digest is taken as written: three characters pass here, so its length is not checked at
  // parsing.
  EXPECT_EQ(pinned.checksums()->sha256, "abc");
  // Neither the display name nor the request address carries the checksum, yet it counts in
  // equality, as the comparison with `p` shows.
  EXPECT_EQ(pinned.getDisplayName(), "package://example.com/a/b@1.2.3");
  EXPECT_EQ(pinned.getMetadataRequestUri().toString(), "https://example.com/a/b@1.2.3");
  EXPECT_FALSE(pinned == p);

  // The `projectpackage:` scheme changes identity only: names, addresses and canonical form equal
  // those of `package:`, while the two URIs themselves differ.
  PackageUri project = PackageUri::parse("projectpackage://example.com/a/b@1.2.3");
  EXPECT_EQ(project.getDisplayName(), p.getDisplayName());
  EXPECT_EQ(project.getMetadataRequestUri(), p.getMetadataRequestUri());
  EXPECT_EQ(CanonicalPackageUri::fromPackageUri(project), CanonicalPackageUri::fromPackageUri(p));
  EXPECT_FALSE(project == p);
  // Converting a URI that already has the project scheme leaves it as it is.
  EXPECT_EQ(project.toProjectPackageUri().toString(), project.toString());
  EXPECT_EQ(p.toProjectPackageUri(), project);
  EXPECT_EQ(project.toExternalPackageUri(), p);

  // "::" before the last "@" is no checksum mark
  PackageUri colons = PackageUri::parse("package://example.com/a::b@1.0.0");
  EXPECT_EQ(colons.version().toString(), "1.0.0");
  EXPECT_FALSE(colons.checksums());
  EXPECT_NO_THROW(PackageUri::parse("package://example.com/a/./b@1.0.0"));
  // user info, port and query are kept where the rules say
  PackageUri full = PackageUri::parse("package://me@example.com:8443/a@1.0.0?x=1");
  EXPECT_EQ(full.getDisplayName(), "package://me@example.com:8443/a@1.0.0?x=1");
  EXPECT_EQ(full.getMetadataRequestUri().toString(), "https://me@example.com:8443/a@1.0.0?x=1");
  // The canonical form drops user info and query but keeps the port, so `example.com:8443` and
  // `example.com` stay different hosts.
  EXPECT_EQ(CanonicalPackageUri::fromPackageUri(full).toString(), "package://example.com:8443/a@1");
  // the checksum part ends the path: a query after it stays, even one that holds "::"
  for (const std::string query : {"?x=1", "?x=::1"}) {
    // The second query holds another "::", which must neither end up in the digest nor be read as
    // a second checksum part.
    PackageUri pinnedQuery = PackageUri::parse("package://example.com/a@1.0.0::sha256:abc" + query);
    EXPECT_EQ(pinnedQuery.checksums()->sha256, "abc");
    EXPECT_EQ(pinnedQuery.getDisplayName(), "package://example.com/a@1.0.0" + query);
    EXPECT_EQ(pinnedQuery.getMetadataRequestUri().toString(), "https://example.com/a@1.0.0" + query);
  }
  // a fragment is dropped
  EXPECT_EQ(PackageUri::parse("package://example.com/a@1.0.0#/x.vyl"), PackageUri::parse("package://example.com/a@1.0.0"));
}

// Each row is matched by the start of its reason, so the explanatory text that follows may change
// freely.
TEST(PackageUriTest, RejectedFormsInCheckOrder) {
  struct Case {
    const char* uri;
    const char* reasonStart;
  };
  // Rows with two mistakes pin the order of the checks: `@x::md5:abc` has a bad version and a bad
  // algorithm, and the algorithm is what gets reported. The `a%2Fb` row shows that the authority
  // is decoded before it is checked, as the message says `a/b`.
  const Case cases[] = {
      {"package:a/b@1.0.0", "Module URI `package:a/b@1.0.0` is missing a `/` after `package:`."},
      {"Package://example.com/a@1.0.0", "Invalid scheme: `Package`."},
      {"https://example.com/a@1.0.0", "Invalid scheme: `https`."},
      {"package:///a/b@1.0.0", "Package URIs must have an authority component."},
      {"package://example.com", "Package URIs must have a path component."},
      // what looks like a version after a user name is the host, and there is no path
      {"package://host@1.0.0", "Package URIs must have a path component."},
      {"package://example.com/a/../b@1.0.0", "Package URIs cannot contain `..` segments"},
      {"package://example.com/a/b", "Invalid path `/a/b`."},
      {"package://a%2Fb/x@1.0.0", "Invalid authority `a/b` in package URI."},
      {"package://a:b:c/x@1.0.0", "Invalid authority `a:b:c` in package URI."},
      {"package://example.com/a/b@1.0.0::md5:abc", "Unrecognized checksum algorithm: `md5`."},
      {"package://example.com/a/b@1.0.0::sha256", "Invalid checksum specification: `sha256`."},
      {"package://example.com/a/b@1.0.0::sha256:", "Invalid checksum specification: `sha256:`."},
      {"package://example.com/a/b@1.0.0::sha256:a:b", "Invalid checksum specification: `sha256:a:b`."},
      // the checksum part is read before the version
      {"package://example.com/a/b@x::md5:abc", "Unrecognized checksum algorithm: `md5`."},
      {"package://example.com/a/b@x::sha256:abc", "`x` could not be parsed as a semantic version number."},
  };
  // `rfind` with position 0 can match only at the very start, so a result of 0 means "starts
  // with".
  for (const Case& c : cases) EXPECT_EQ(reasonOf(c.uri).rfind(c.reasonStart, 0), 0u) << c.uri << ": " << reasonOf(c.uri);
  EXPECT_NE(reasonOf("package:///a@1.0.0").find("For example, `example.com` in URI `package://example.com/my/package@1.0.0`"),
            std::string::npos);
  // The text lacks a version; from `create` the failure must be catchable as
  // `std::invalid_argument`.
  EXPECT_THROW(PackageUri::create("package://example.com/a"), std::invalid_argument);
  // A checksum part is told for the package URI without the fragment; other failures for the whole text.
  for (const char* text : {"package://example.com/a@1.0.0::md5:abc#/x.vyl", "package://example.com/a@1.0.0::sha256#/x.vyl"}) {
    try {
      PackageUri::parse(text);
      // Reached only if the parse succeeds; without it an accepted text would pass the test
      // unnoticed.
      ADD_FAILURE() << text;
    } catch (const UriSyntaxException& e) {
      EXPECT_EQ(e.input(), std::string(text).substr(0, std::string(text).find('#'))) << text;
    }
  }
  // Here the version `x` is at fault, not a checksum part, so the reported input keeps its
  // fragment.
  try {
    PackageUri::parse("package://example.com/a@x#/x.vyl");
    ADD_FAILURE();
  } catch (const UriSyntaxException& e) {
    EXPECT_EQ(e.input(), "package://example.com/a@x#/x.vyl");
  }
}

TEST(PackageUriTest, ChecksumsAndCanonicalTexts) {
  EXPECT_EQ(Checksums{"ab"}.toString(), "vyl.Project#Checksums {sha256='ab'}");
  PackageUri pinned = PackageUri::parse("package://example.com/a@1.0.0::sha256:ab");
  // The check refuses a pinned URI and accepts the same one once the checksum is taken off.
  EXPECT_THROW(checkHasNoChecksumComponent(pinned), UriSyntaxException);
  EXPECT_NO_THROW(checkHasNoChecksumComponent(pinned.withoutChecksums()));
  EXPECT_EQ(pinned.withoutChecksums().toString(), "package://example.com/a@1.0.0");

  // The text splits at "@" into a base URI without version and the major number.
  EXPECT_EQ(CanonicalPackageUri::of("package://example.com/a@2"),
            CanonicalPackageUri(Uri::parse("package://example.com/a"), 2));
  EXPECT_THROW(CanonicalPackageUri::of("package://example.com/a@x"), UriSyntaxException);
  // the major version: a 32-bit decimal integer with at most one sign
  for (auto [major, value] : std::vector<std::pair<std::string, int>>{{"+2", 2}, {"-1", -1}, {"2147483647", 2147483647}}) {
    EXPECT_EQ(CanonicalPackageUri::of("package://example.com/a@" + major),
              CanonicalPackageUri(Uri::parse("package://example.com/a"), value))
        << major;
  }
  // These fail by a doubled sign, no digits, a value one above the largest, a full version in
  // place of a major, or a leading space.
  for (const char* major : {"+-1", "-+1", "++1", "", "+", "2147483648", "1.0", " 1"}) {
    EXPECT_THROW(CanonicalPackageUri::of(std::string("package://example.com/a@") + major), UriSyntaxException) << major;
  }
  try {
    CanonicalPackageUri::of("package://example.com/a");
    ADD_FAILURE();
  } catch (const UriSyntaxException& e) {
    // With no "@" at all the message quotes the whole URI, where `PackageUri::parse` quotes only
    // the path.
    EXPECT_EQ(e.reason().rfind("Invalid path `package://example.com/a`.", 0), 0u) << e.reason();
  }
}

TEST(PackageUriTest, AssetUris) {
  // The fragment becomes the asset path with its leading "/", and the package URI is left without
  // it.
  PackageAssetUri asset = parsePackageAssetUri(Uri::parse("package://example.com/a@1.0.0#/x.vyl"));
  EXPECT_EQ(asset.assetPath, "/x.vyl");
  EXPECT_EQ(asset.packageUri.toString(), "package://example.com/a@1.0.0");
  try {
    parsePackageAssetUri(Uri::parse("package://example.com/a@1.0.0"));
    ADD_FAILURE();
  } catch (const UriSyntaxException& e) {
    EXPECT_EQ(e.reason().rfind("Expected URI to contain a fragment.", 0), 0u) << e.reason();
  }
  try {
    // A fragment is present but does not start with "/", which is a different error from having
    // none.
    parsePackageAssetUri(Uri::parse("package://example.com/a@1.0.0#x.vyl"));
    ADD_FAILURE();
  } catch (const UriSyntaxException& e) {
    EXPECT_EQ(e.reason().rfind("Cannot have a relative fragment path `x.vyl`.", 0), 0u) << e.reason();
  }
  // The way back: the asset path is appended to the package URI as its fragment.
  EXPECT_EQ(makePackageAssetUri(PackageUri::parse("package://example.com/a@1.0.0"), "/d/x.vyl").uri.toString(),
            "package://example.com/a@1.0.0#/d/x.vyl");
}

}  // namespace
}  // namespace vyl::core::packages
