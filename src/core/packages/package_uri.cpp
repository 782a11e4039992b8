// The package URI parser, its conversions and the canonical form of package URIs.
#include "core/packages/package_uri.h"

#include <charconv>
#include <stdexcept>

#include "core/packages/package_services.h"
#include "core/runtime/error_messages.h"
#include "core/util/host_errors.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"

namespace vyl::core::packages {

using runtime::ErrorMessages;
using util::Uri;
using util::UriSyntaxException;

namespace {

[[noreturn]] void unreachable() { throw VylBugException("Unreachable code.", std::current_exception()); }

[[noreturn]] void fail(const std::string& input, const std::string& reason) { throw UriSyntaxException(input, reason); }

// What the parser reads of a URI, checks 1 to 6 done.
struct Parts {
  std::string path;
  size_t at;
};

Parts checkParts(const Uri& uri) {
  const std::string& text = uri.toString();
  if (uri.isOpaque()) fail(text, ErrorMessages::create("invalidModuleUriMissingSlash", {text, "package"}));
  const auto& scheme = uri.scheme();
  if (!scheme || (*scheme != "package" && *scheme != "projectpackage")) {
    fail(text, ErrorMessages::create("invalidSchemeInPackageUri",
                                     {scheme ? runtime::MessageArg(*scheme) : runtime::MessageArg::null()}));
  }
  auto authority = uri.authority();
  if (!authority || authority->empty()) fail(text, ErrorMessages::create("missingAuthorityInPackageUri", {text}));
  std::string path = uri.path().value_or("");
  if (path.empty()) fail(text, ErrorMessages::create("missingPathInPackageUri", {text}));
  for (size_t start = 0;;) {
    size_t slash = path.find('/', start);
    std::string_view piece = std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (piece == "..") fail(text, ErrorMessages::create("invalidRelativePathInPackageUri"));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  size_t at = path.rfind('@');
  if (at == std::string::npos) fail(text, ErrorMessages::create("missingVersionInPackageUri", {path}));
  return {std::move(path), at};
}

// An authority that is no host name (such as `a%2Fb` or `a:b:c`) would be lost by every
// conversion that rebuilds the URI from its host and port. Checked after the parts that every
// package URI needs, so that one without a path (`package://host@1.0.0`) hears of that.
void checkHost(const Uri& uri) {
  if (uri.host()) return;
  fail(uri.toString(), "Invalid authority `" + uri.authority().value_or("") +
                           "` in package URI.\n\nThe authority of a package URI is a host name with an optional "
                           "port, for example `example.com` in URI `package://example.com/my/package@1.0.0`");
}

}  // namespace

PackageUri::PackageUri(const Uri& uri) : version_(0, 0, 0, std::nullopt, std::nullopt) {
  Parts parts = checkParts(uri);
  checkHost(uri);
  const std::string& input = uri.toString();
  uri_ = util::IoUtils::stripFragment(uri);
  pathWithoutVersion_ = parts.path.substr(0, parts.at);
  std::string versionText = parts.path.substr(parts.at + 1);
  size_t mark = parts.path.find("::");
  if (mark != std::string::npos && mark > parts.at) {
    versionText = parts.path.substr(parts.at + 1, mark - parts.at - 1);
    // told for the package URI alone: a fragment names a file inside, not the checksum's package
    checksums_ = parseChecksumPart(parts.path.substr(mark + 2), uri_.toString());
  }
  try {
    version_ = Version::parse(versionText);
  } catch (const util::IllegalArgumentError& e) {
    // The whole reason: it quotes the version text, which may hold U+0000.
    fail(input, e.message());
  }
}

PackageUri PackageUri::parse(std::string_view text) { return PackageUri(Uri::parse(text)); }

PackageUri PackageUri::create(std::string_view text) {
  try {
    return parse(text);
  } catch (const UriSyntaxException& e) {
    throw util::IllegalArgumentError(e.message());
  }
}

Checksums PackageUri::parseChecksumPart(const std::string& part, const std::string& input) {
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    size_t colon = part.find(':', start);
    pieces.push_back(part.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  if (pieces.size() != 2) fail(input, ErrorMessages::create("invalidPackageUriChecksum", {part}));
  if (pieces[0] != "sha256") fail(input, ErrorMessages::create("unknownChecksumAlgorithm", {pieces[0]}));
  return Checksums{pieces[1]};
}

namespace {

// `text` (a URI's text or scheme-specific part, ending in `query` after a "?" when it has one)
// without its checksum part. That part ends the path, so it is the last "::" before the query;
// the query stays, whatever it holds.
std::string withoutChecksumPart(const std::string& text, const std::optional<std::string>& query) {
  size_t end = query ? text.size() - query->size() - 1 : text.size();
  size_t mark = end < 2 ? std::string::npos : text.rfind("::", end - 2);
  if (mark == std::string::npos) return text;
  return text.substr(0, mark) + text.substr(end);
}

}  // namespace

std::string PackageUri::getDisplayName() const {
  PackageUri external = toExternalPackageUri();
  const std::string& text = external.uri().toString();
  return checksums_ ? withoutChecksumPart(text, external.uri().rawQuery()) : text;
}

Uri PackageUri::getMetadataRequestUri() const {
  std::string ssp = uri_.schemeSpecificPart();
  if (checksums_) ssp = withoutChecksumPart(ssp, uri_.query());
  try {
    return Uri::parse("https:" + ssp);
  } catch (const UriSyntaxException& e) {
    // The decoded text may hold U+0000 or a space (`%00`, `%20` in the path): keep it whole.
    throw util::IllegalArgumentError(e.message());
  }
}

PackageUri PackageUri::withScheme(const std::string& scheme) const {
  try {
    return PackageUri(Uri::fromComponents(scheme, uri_.userInfo(), uri_.host(), uri_.port(), uri_.path(), uri_.query(),
                                          std::nullopt));
  } catch (const UriSyntaxException&) {
    unreachable();
  }
}

PackageUri PackageUri::toExternalPackageUri() const { return uri_.scheme() == "package" ? *this : withScheme("package"); }

PackageUri PackageUri::toProjectPackageUri() const {
  return uri_.scheme() == "projectpackage" ? *this : withScheme("projectpackage");
}

PackageUri PackageUri::withoutChecksums() const {
  if (!checksums_) return *this;
  std::string path = uri_.path().value_or("");
  path.resize(path.rfind("::"));
  try {
    return PackageUri(
        Uri::fromComponents(uri_.scheme(), uri_.userInfo(), uri_.host(), uri_.port(), path, uri_.query(), std::nullopt));
  } catch (const UriSyntaxException&) {
    unreachable();
  }
}

CanonicalPackageUri CanonicalPackageUri::fromPackageUri(const PackageUri& uri) {
  try {
    const Uri& u = uri.uri();
    return CanonicalPackageUri(
        Uri::fromComponents("package", std::nullopt, u.host(), u.port(), uri.pathWithoutVersion(), std::nullopt,
                            std::nullopt),
        uri.version().major());
  } catch (const UriSyntaxException&) {
    unreachable();
  }
}

CanonicalPackageUri CanonicalPackageUri::of(std::string_view text) {
  size_t at = text.rfind('@');
  std::string input(text);
  if (at == std::string_view::npos) fail(input, ErrorMessages::create("missingVersionInPackageUri", {input}));
  std::string_view major = text.substr(at + 1);
  // One optional sign: the parser takes a "-" itself, so after a "+" it must not find another.
  bool plus = !major.empty() && major[0] == '+';
  if (plus) major.remove_prefix(1);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(major.data(), major.data() + major.size(), value);
  if (major.empty() || (plus && major[0] == '-') || ec != std::errc() || end != major.data() + major.size()) {
    fail(input, "Invalid major version `" + std::string(text.substr(at + 1)) + "`");
  }
  return CanonicalPackageUri(Uri::parse(text.substr(0, at)), value);
}

void checkHasNoChecksumComponent(const PackageUri& uri) {
  if (uri.checksums()) throw UriSyntaxException(uri.uri().toString(), ErrorMessages::create("unexpectedChecksumInPackageUri"));
}

PackageAssetUri parsePackageAssetUri(const Uri& uri) {
  PackageUri packageUri(uri);
  auto fragment = uri.fragment();
  const std::string& text = uri.toString();
  if (!fragment) throw UriSyntaxException(text, ErrorMessages::create("invalidUriMissingFragment", {text}));
  if (!fragment->starts_with('/'))
    throw UriSyntaxException(text, ErrorMessages::create("cannotHaveRelativeFragment", {*fragment, text}));
  return PackageAssetUri{uri, packageUri.uri(), *fragment, packageUri.checksums(), packageUri.getDisplayName()};
}

PackageAssetUri makePackageAssetUri(const PackageUri& packageUri, const std::string& assetPath) {
  try {
    Uri uri = Uri::fromParts(packageUri.uri().scheme(), packageUri.uri().schemeSpecificPart(), assetPath);
    return PackageAssetUri{uri, packageUri.uri(), assetPath, packageUri.checksums(), packageUri.getDisplayName()};
  } catch (const UriSyntaxException&) {
    unreachable();
  }
}

}  // namespace vyl::core::packages
