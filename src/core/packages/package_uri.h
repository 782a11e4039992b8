// `PackageUri`, `CanonicalPackageUri` and `Checksums`: the names of packages and the rules by which their text is accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/uri.h"
#include "core/version.h"

namespace vyl::core::packages {

// The SHA-256 checksum pinned for a package (after "::" in its URI, or in the lock file).
struct Checksums {
  std::string sha256;
  bool operator==(const Checksums&) const = default;
  std::string toString() const { return "vyl.Project#Checksums {sha256='" + sha256 + "'}"; }
};

// A parsed `package:` or `projectpackage:` URI: authority, path, version after the last "@",
// optional "::sha256:" part. Equal when the URIs (fragment dropped) are equal.
class PackageUri {
 public:
  // Every rule failure is a UriSyntaxException whose input is the URI's text.
  explicit PackageUri(const util::Uri& uri);
  static PackageUri parse(std::string_view text);
  // As `parse`, but a syntax error becomes util::IllegalArgumentError carrying its whole message.
  static PackageUri create(std::string_view text);

  const util::Uri& uri() const { return uri_; }
  const Version& version() const { return version_; }
  const std::string& pathWithoutVersion() const { return pathWithoutVersion_; }
  const std::optional<Checksums>& checksums() const { return checksums_; }

  // The `package:` text without checksum part: how messages name the package.
  std::string getDisplayName() const;
  // "https:" followed by the scheme-specific part, without checksum part.
  util::Uri getMetadataRequestUri() const;
  PackageUri toExternalPackageUri() const;
  PackageUri toProjectPackageUri() const;
  // The same package without its checksum part.
  PackageUri withoutChecksums() const;

  bool operator==(const PackageUri& o) const { return uri_ == o.uri_; }
  size_t hash() const { return uri_.hash(); }
  const std::string& toString() const { return uri_.toString(); }

  static Checksums parseChecksumPart(const std::string& part, const std::string& input);

 private:
  PackageUri withScheme(const std::string& scheme) const;

  util::Uri uri_;
  Version version_;
  std::string pathWithoutVersion_;
  std::optional<Checksums> checksums_;
};

struct PackageUriHash {
  size_t operator()(const PackageUri& p) const { return p.hash(); }
};

// A package URI reduced to scheme `package`, host, port, path and major version: the key
// under which a project's dependencies are resolved.
class CanonicalPackageUri {
 public:
  CanonicalPackageUri(util::Uri baseUri, int32_t majorVersion)
      : baseUri_(std::move(baseUri)), majorVersion_(majorVersion) {}
  static CanonicalPackageUri fromPackageUri(const PackageUri& uri);
  // Reads the text form back; failures are UriSyntaxException.
  static CanonicalPackageUri of(std::string_view text);

  const util::Uri& baseUri() const { return baseUri_; }
  int32_t majorVersion() const { return majorVersion_; }
  std::string toString() const { return baseUri_.toString() + "@" + std::to_string(majorVersion_); }
  bool operator==(const CanonicalPackageUri& o) const {
    return majorVersion_ == o.majorVersion_ && baseUri_ == o.baseUri_;
  }
  size_t hash() const { return baseUri_.hash() * 31 + static_cast<size_t>(majorVersion_); }

 private:
  util::Uri baseUri_;
  int32_t majorVersion_;
};

struct CanonicalPackageUriHash {
  size_t operator()(const CanonicalPackageUri& p) const { return p.hash(); }
};

// A declared remote dependency may not pin its checksum in the URI; the failure is a
// UriSyntaxException "unexpectedChecksumInPackageUri".
void checkHasNoChecksumComponent(const PackageUri& uri);

}  // namespace vyl::core::packages
