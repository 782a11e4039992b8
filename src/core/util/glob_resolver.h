// `GlobResolver`: glob patterns translated to regular expressions (with a shared cache), and glob expansion over readers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/util/uri.h"

#include <unicode/uversion.h>
U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END
namespace vyl::core {
class SecurityManager;
}
namespace vyl::core::module {
class ReaderBase;
class ModuleKey;
}  // namespace vyl::core::module

namespace vyl::core::util {

// A glob pattern that does not translate; the message is a filled bundle text.
class InvalidGlobPatternException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A compiled glob: matches whole texts.
class GlobPattern {
 public:
  GlobPattern(std::shared_ptr<const icu::RegexPattern> regex, bool matchesEverything)
      : regex_(std::move(regex)), matchesEverything_(matchesEverything) {}
  // Whether the whole UTF-8 text matches.
  bool matches(std::string_view text) const;
  // True for the pattern of "**", which needs no matcher for a text without line terminators
  // (every URI text).
  bool matchesEverything() const { return matchesEverything_; }

 private:
  std::shared_ptr<const icu::RegexPattern> regex_;
  bool matchesEverything_;
};

class GlobResolver {
 public:
  GlobResolver() = delete;

  // The anchored regular expression of a glob ("*.vyl" gives "^[^/]*\.vyl$").
  static std::string toRegexString(std::string_view globPattern);
  // The compiled expression, from the process-wide cache or made and cached.
  static std::shared_ptr<const GlobPattern> toRegexPattern(std::string_view globPattern);
  // No `*`, `?`, `[`, `\` or `{`.
  static bool isRegularPathPart(std::string_view part);
  // Whether the text translates (the `isGlobPattern` property of strings).
  static bool isGlobPattern(std::string_view text);

  struct ResolvedGlobElement {
    std::string path;  // relative path or URI text under which the match is listed
    Uri uri;           // normalised absolute URI of the match
    bool isDirectory = false;
    bool operator==(const ResolvedGlobElement&) const = default;
    // "ResolvedGlobElement[path=..., uri=..., isDirectory=...]"
    std::string toString() const;
  };

  // Insertion-ordered map from path to element; a path put twice keeps its first place.
  class Result {
   public:
    void put(ResolvedGlobElement element);
    const std::vector<ResolvedGlobElement>& elements() const { return elements_; }
    size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }

   private:
    std::vector<ResolvedGlobElement> elements_;
    std::unordered_map<std::string, size_t> index_;
  };

  // Expands a glob over the reader of its scheme. A relative pattern needs the enclosing key and
  // URI. Throws InvalidGlobPatternException, std::invalid_argument for a URI-like pattern that
  // does not parse, and whatever the reader's element tests and listings throw.
  static Result resolveGlob(SecurityManager& securityManager, module::ReaderBase& reader,
                            module::ModuleKey* enclosingModuleKey, const std::optional<Uri>& enclosingUri,
                            std::string_view globPattern);

  // The number of directory listings one expansion may make before it is too complex.
  static int64_t listingLimit();
};

}  // namespace vyl::core::util
