// `MessageBundle`: the error-message texts by key, parsed once from the bundle embedded in the program.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyl::core::runtime {

// A lookup of a key that the bundle lacks: a fault of the program, not of the user's module.
class MissingMessageError : public std::out_of_range {
 public:
  explicit MissingMessageError(std::string_view key);
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

class MessageBundle {
 public:
  // The program's bundle, parsed on first use and read-only afterwards (safe from any thread).
  static const MessageBundle& instance();

  // Parses text in properties-file form: `key=value` entries, `\` at a line's end continues the
  // entry on the next line (whose leading blanks are dropped), escapes `\n`, `\t`, `\r`, `\f`,
  // `\uXXXX` and `\c` for any other c, and `#` or `!` comment lines. Throws
  // std::invalid_argument on a malformed escape or a repeated key.
  static MessageBundle parse(std::string_view text);

  // The stored text of `key`, or null when the bundle lacks it.
  const std::string* find(std::string_view key) const;
  // The stored text of `key`; throws MissingMessageError when the bundle lacks it.
  const std::string& text(std::string_view key) const;

  // Keys and texts in the order of the file.
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index_;
};

}  // namespace vyl::core::runtime
