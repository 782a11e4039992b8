// `Uri`: the language's URI value (generic syntax with hierarchical and opaque forms), its parser and resolution.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vyl::core::util {

// A text that does not parse as a URI. The message reads "<reason> at index <n>: <input>"
// (without " at index" when the index is -1); the index counts UTF-16 code units.
class UriSyntaxException : public std::exception {
 public:
  UriSyntaxException(std::string input, std::string reason, int index = -1);

  const std::string& input() const { return input_; }
  const std::string& reason() const { return reason_; }
  int index() const { return index_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string input_;
  std::string reason_;
  int index_;
  std::string message_;
};

// An immutable URI. Texts are UTF-8. Components come raw (as written, escapes kept) and
// decoded (escapes turned into UTF-8 text; malformed sequences become U+FFFD).
//
// A URI with a scheme is absolute; an absolute URI whose scheme-specific part does not start
// with "/" is opaque ("vyl:base", "env:HOME") and has no path, query or authority. Every other
// URI is hierarchical and always has a path, which may be empty. An authority is "server
// based" when it parses as [user-info@]host[:port], else "registry based" (no host).
//
// Copies share one immutable representation.
class Uri {
 public:
  Uri();  // the empty relative URI ""

  // Strict parsing. Throws UriSyntaxException.
  static Uri parse(std::string_view text);
  // `parse`, whose failure becomes std::invalid_argument with the same message.
  static Uri create(std::string_view text);

  // Builds a URI from components, quoting in each the characters it may not hold as they
  // stand, and parses the result with a server-based authority required. An empty `host`
  // writes an empty authority ("file:///a"). Throws UriSyntaxException.
  static Uri fromComponents(const std::optional<std::string>& scheme,
                            const std::optional<std::string>& userInfo,
                            const std::optional<std::string>& host, int port,
                            const std::optional<std::string>& path,
                            const std::optional<std::string>& query,
                            const std::optional<std::string>& fragment);
  // A URI from a scheme, a scheme-specific part and a fragment, each quoted. Throws
  // UriSyntaxException.
  static Uri fromParts(const std::optional<std::string>& scheme, const std::string& schemeSpecificPart,
                       const std::optional<std::string>& fragment);

  bool isAbsolute() const { return d_->scheme.has_value(); }
  bool isOpaque() const { return !d_->path.has_value(); }
  bool hasPath() const { return d_->path.has_value(); }

  const std::optional<std::string>& scheme() const { return d_->scheme; }
  const std::string& rawSchemeSpecificPart() const { return d_->schemeSpecificPart; }
  const std::optional<std::string>& rawAuthority() const { return d_->authority; }
  const std::optional<std::string>& rawUserInfo() const { return d_->userInfo; }
  const std::optional<std::string>& host() const { return d_->host; }
  int port() const { return d_->port; }
  const std::optional<std::string>& rawPath() const { return d_->path; }
  const std::optional<std::string>& rawQuery() const { return d_->query; }
  const std::optional<std::string>& rawFragment() const { return d_->fragment; }

  std::string schemeSpecificPart() const { return decode(d_->schemeSpecificPart); }
  std::optional<std::string> authority() const { return decodeOptional(d_->authority); }
  std::optional<std::string> userInfo() const { return decodeOptional(d_->userInfo); }
  std::optional<std::string> path() const { return decodeOptional(d_->path); }
  std::optional<std::string> query() const { return decodeOptional(d_->query); }
  std::optional<std::string> fragment() const { return decodeOptional(d_->fragment); }

  // The scheme compared without regard to ASCII case.
  bool hasScheme(std::string_view lowerCaseScheme) const;

  // The full text, as parsed or as rebuilt from components.
  const std::string& toString() const { return d_->text; }
  // The text with every non-ASCII character (after NFC normalisation) percent-encoded as UTF-8.
  std::string toAsciiString() const;

  // Removes "." segments and "seg/.." pairs and collapses repeated slashes; a ".." that has
  // nothing left to cancel is kept. Opaque URIs and empty paths are returned unchanged, except
  // that the path after the "!" of a "jar:" URI is normalised as a path.
  Uri normalize() const;
  // Resolution of a reference against this URI by the generic syntax's merge rules: an opaque
  // base or reference gives the reference; a lone fragment gives this URI with that fragment.
  Uri resolve(const Uri& reference) const;
  // The relative reference that resolves against this URI to `other`, or `other` itself when
  // the schemes or authorities differ or `other` is not below this URI's path.
  Uri relativize(const Uri& other) const;

  // Equality: schemes and hosts without regard to case, hexadecimal digits of escapes without
  // regard to case, everything else exactly.
  bool operator==(const Uri& other) const;
  // The standard URI order (the command line sorts module arguments by it).
  int compareTo(const Uri& other) const;
  std::strong_ordering operator<=>(const Uri& other) const { return compareTo(other) <=> 0; }
  size_t hash() const;

  // Percent-decoding as UTF-8; malformed sequences become U+FFFD.
  static std::string decode(std::string_view raw);
  static std::optional<std::string> decodeOptional(const std::optional<std::string>& raw) {
    return raw ? std::optional<std::string>(decode(*raw)) : std::nullopt;
  }
  // Quotes a text as a path component (what the seven-part constructor does to a path).
  static std::string quotePath(std::string_view path);

  struct Data {
    std::optional<std::string> scheme;
    std::string schemeSpecificPart;  // raw
    std::optional<std::string> authority;
    std::optional<std::string> userInfo;
    std::optional<std::string> host;
    int port = -1;
    std::optional<std::string> path;  // absent exactly for opaque URIs
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    std::string text;
  };

 private:
  explicit Uri(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
  static Uri fromData(Data d);  // fills text and scheme-specific part from the components

  std::shared_ptr<const Data> d_;
};

struct UriHash {
  size_t operator()(const Uri& u) const { return u.hash(); }
};

}  // namespace vyl::core::util
