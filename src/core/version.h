// `Version`: a semantic version (three numbers, pre-release and build parts) with its precedence order.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::core {

// Immutable (the pre-release identifiers are split once, when the version is made, so versions
// may be shared between threads without a lock). Texts are UTF-8.
class Version {
 public:
  // One dot-separated piece of the pre-release text: a number (`number` >= 0) or a text. A
  // number beyond 64 bits keeps its digits in `digits` (and `number` is -1): it is still a
  // number, greater than every 64-bit one, and two of them compare by value.
  struct Identifier {
    int64_t number = -1;
    std::optional<std::string> text;
    std::string digits;
    int compareTo(const Identifier& other) const;
  };

  Version(int32_t major, int32_t minor, int32_t patch, std::optional<std::string> preRelease,
          std::optional<std::string> build);

  // Throws util::IllegalArgumentError (a std::invalid_argument): "`%s` could not be parsed as a
  // semantic version number." or "`%s` is too large to fit into a Version.".
  static Version parse(std::string_view text);
  static std::optional<Version> parseOrNull(std::string_view text);
  // The version of the running language.
  static const Version& current();

  int32_t major() const { return major_; }
  int32_t minor() const { return minor_; }
  int32_t patch() const { return patch_; }
  const std::optional<std::string>& preRelease() const { return preRelease_; }
  const std::optional<std::string>& build() const { return build_; }

  // Precedence: numbers, then a release above its pre-releases, then the identifiers pairwise.
  int compareTo(const Version& other) const;
  std::strong_ordering operator<=>(const Version& other) const { return compareTo(other) <=> 0; }
  // Numbers and the pre-release text; the build takes no part.
  bool operator==(const Version& other) const;
  int32_t hashCode() const;
  std::string toString() const;

  const std::vector<Identifier>& getPreReleaseIdentifiers() const;

 private:
  int32_t major_;
  int32_t minor_;
  int32_t patch_;
  std::optional<std::string> preRelease_;
  std::optional<std::string> build_;
  std::vector<Identifier> identifiers_;
};

}  // namespace vyl::core
