// `ErrorMessages`: error-message texts looked up by key and filled with their arguments.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::core::runtime {

class MessageArgument;

// One positional argument of a message. Numbers keep their kind so that the text formats them
// (an Int is grouped: 1234 shows as "1,234"); everything else arrives as ready text: a string,
// a name, a program value already rendered by the value renderer, lines joined by "\n".
class MessageArg {
 public:
  enum class Kind { Int, Float, Boolean, Text, Null };

  template <std::integral T>
    requires(!std::same_as<T, bool>)
  MessageArg(T i) : kind_(Kind::Int), int_(static_cast<int64_t>(i)) {}
  MessageArg(bool) = delete;  // say `MessageArg::boolean(b)`, so a flag never becomes an Int
  MessageArg(double d) : kind_(Kind::Float), float_(d) {}
  MessageArg(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
  MessageArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
  MessageArg(const char* text) : kind_(Kind::Text), text_(text) {}

  static MessageArg boolean(bool b) {
    MessageArg a(std::string{});
    a.kind_ = Kind::Boolean;
    a.int_ = b;
    return a;
  }
  static MessageArg null() {  // an absent argument, shown as "null"
    MessageArg a(std::string{});
    a.kind_ = Kind::Null;
    return a;
  }
  static MessageArg text(std::string text) { return MessageArg(std::move(text)); }
  static MessageArg lines(const std::vector<std::string>& lines);

  Kind kind() const { return kind_; }
  int64_t intValue() const { return int_; }
  double floatValue() const { return float_; }
  bool booleanValue() const { return int_ != 0; }
  const std::string& textValue() const { return text_; }

 private:
  Kind kind_;
  int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
};

class ErrorMessages {
 public:
  // The bundle text of `key` filled with `args`. Without arguments the text is returned exactly
  // as stored; with arguments, `{n}` placeholders, two apostrophes and quoted braces are
  // interpreted. Throws MissingMessageError for a key that the bundle lacks.
  static std::string create(std::string_view key, std::span<const MessageArg> args);
  static std::string create(std::string_view key, std::initializer_list<MessageArg> args = {}) {
    return create(key, std::span<const MessageArg>(args.begin(), args.size()));
  }
  // The arguments an evaluation error carries (see `toMessageArg`).
  static std::string create(std::string_view key, const std::vector<MessageArgument>& args);

  // `create`, then `indent` put in front of every line; lines are joined by "\n".
  static std::string createIndented(std::string_view key, std::string_view indent,
                                    std::span<const MessageArg> args);
  static std::string createIndented(std::string_view key, std::string_view indent,
                                    std::initializer_list<MessageArg> args = {}) {
    return createIndented(key, indent, std::span<const MessageArg>(args.begin(), args.size()));
  }

  // Fills a text in bundle form: {n} and {n,number,#.##} placeholders, '' for an apostrophe,
  // '...' quoting braces. A placeholder without an argument stays as "{n}".
  static std::string format(std::string_view pattern, std::span<const MessageArg> args);

  // Fills a literal (non-bundle) message: each `%s` or `%d` takes the next argument's plain
  // text; nothing else is interpreted, and a placeholder without an argument stays as written.
  static std::string formatLiteral(std::string_view text, std::span<const MessageArg> args);
  // The same with an evaluation error's arguments, each as its string form: a Float in the
  // language's float text, an Int without grouping, any other value by its own text form.
  static std::string formatLiteral(std::string_view text, const std::vector<MessageArgument>& args);

  // Numbers as messages show them, the same in every locale: groups of three ("1,234,567"),
  // at most three fraction digits rounded half to even, "NaN" and "∞".
  static std::string formatNumber(int64_t value);
  static std::string formatNumber(double value);
};

// The message argument of an evaluation error as a bundle text takes it: Int and Float values
// stay numbers, a Boolean is "true" or "false", a String its characters (no quotes), any other
// runtime value its single-line text form (no limit), a program value its text form (cut at 80
// characters), a name its text, lines joined by "\n".
MessageArg toMessageArg(const MessageArgument& argument);

}  // namespace vyl::core::runtime
