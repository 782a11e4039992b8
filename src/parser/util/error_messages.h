// The parser's message table (30 keys) and its message-format rules; the source formatter's
// parser uses the same table.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace vyl::parser::util {

struct ErrorMessage {
  std::string_view key;
  std::u16string_view text;
};

class ErrorMessages {
 public:
  // The stored text for `key`, with the arguments filled in. Without arguments the text is
  // returned exactly as stored; with arguments `{n}` is replaced by argument n, a quoted section
  // ('...') is literal, '' is one apostrophe, and a stray `}` stands for itself. An unknown key is
  // a programming error (std::invalid_argument).
  static std::u16string create(std::string_view key, std::span<const std::u16string_view> args);
  static std::u16string create(std::string_view key,
                               std::initializer_list<std::u16string_view> args = {}) {
    return create(key, std::span<const std::u16string_view>(args.begin(), args.size()));
  }

  // The stored text of a key, or an empty view when the table has no such key.
  static std::u16string_view lookup(std::string_view key);

  // All entries, in table order.
  static std::span<const ErrorMessage> table();
};

// Not a table key: the parsers' own guard against input nested too deeply for the stack.
std::u16string nestingTooDeepMessage(int limit);

}  // namespace vyl::parser::util
