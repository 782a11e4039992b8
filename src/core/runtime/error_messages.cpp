// Message formatting: placeholders, apostrophe quoting, locale-independent numbers, literal texts.
#include "core/runtime/error_messages.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/runtime/message_bundle.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_value.h"
#include "core/runtime/vm_value_renderer.h"
#include "core/util/float_text.h"

namespace vyl::core::runtime {

namespace {

// Splits the two ways decimalParts works: a magnitude at or above this has no fraction to round,
// so only its integer digits need writing.
constexpr double kTwoPow53 = 9007199254740992.0;  // from here on every double is an integer

// Expects bare digits, so callers write any sign first. The leading group takes what is left over
// from groups of three: "1234567" has 7 digits, so it gives "1", then ",234" and ",567"; "123456"
// starts with a full group of three and gets no leading comma.
void appendGrouped(std::string& out, std::string_view digits) {
  size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits.substr(0, lead));
  for (size_t i = lead; i < digits.size(); i += 3) {
    out += ',';
    out.append(digits.substr(i, 3));
  }
}

// The largest 64-bit value has 20 digits, so the buffer always suffices and the conversion's error
// code need not be checked.
std::string unsignedDigits(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The integer and fraction digits of |d| (finite) rounded half to even to `fractionDigits`
// places, trailing fraction zeros dropped. Integers beyond 2^53 are written from their shortest
// round-trip digits padded with zeros, the way they read back, not their binary expansion.
std::pair<std::string, std::string> decimalParts(double magnitude, int fractionDigits) {
  char buf[400];
  // For 1e23 the scientific text is "1e+23": the digits are "1", the exponent is 23, and 23 zeros
  // are appended to reach 24 digits. The padding count cannot wrap below zero, because from 2^53
  // on the shortest digits are never more than the integer part has. A smaller magnitude such as
  // 1.5 has more digits than that, which is why it must not come here.
  if (magnitude >= kTwoPow53) {
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view sci(buf, r.ptr - buf);
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
      if (c != '.') digits += c;
    }
    int exponent = std::stoi(std::string(sci.substr(e + 1)));
    digits.append(static_cast<size_t>(exponent + 1) - digits.size(), '0');
    return {digits, ""};
  }
  // The magnitude is below 2^53 here, so the integer part has at most 16 digits and fits the
  // buffer easily. With three places, 1234.5 is written "1234.500" and split into "1234" and "5";
  // 2.0 leaves an empty fraction, which callers take as the sign to write no point.
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, fractionDigits);
  std::string_view fixed(buf, r.ptr - buf);
  size_t dot = fixed.find('.');
  std::string integer(fixed.substr(0, dot));
  std::string fraction = dot == std::string_view::npos ? "" : std::string(fixed.substr(dot + 1));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return {integer, fraction};
}

// The decimal pattern "#.##": at most two fraction digits, no grouping, no zero before the point.
std::string formatTwoDecimals(const MessageArg& arg) {
  if (arg.kind() == MessageArg::Kind::Int) {
    int64_t v = arg.intValue();
    // Negating after the cast to unsigned keeps the smallest int64_t valid: its magnitude,
    // 9223372036854775808, does not fit the signed type.
    return v < 0 ? "-" + unsignedDigits(0 - static_cast<uint64_t>(v)) : unsignedDigits(static_cast<uint64_t>(v));
  }
  double d = arg.floatValue();
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-∞" : "∞";
  auto [integer, fraction] = decimalParts(std::fabs(d), 2);
  // The sign is taken from the value before rounding, and signbit sees negative zero too, so both
  // -0.0 and -0.001 show as "-0".
  std::string out = std::signbit(d) ? "-" : "";
  // Tested before the integer part is dropped, so that zero still shows as "0" while 0.5 becomes
  // ".5" and 12.345 keeps its "12".
  if (fraction.empty()) return out + integer;
  if (integer != "0") out += integer;
  return out + "." + fraction;
}

// The form a bundle placeholder shows: numbers are grouped and rounded by formatNumber, the other
// kinds are written as they stand.
std::string plainText(const MessageArg& arg) {
  switch (arg.kind()) {
    case MessageArg::Kind::Int: return ErrorMessages::formatNumber(arg.intValue());
    case MessageArg::Kind::Float: return ErrorMessages::formatNumber(arg.floatValue());
    case MessageArg::Kind::Boolean: return arg.booleanValue() ? "true" : "false";
    case MessageArg::Kind::Text: return arg.textValue();
    case MessageArg::Kind::Null: return "null";
  }
  // Each enumerator returns above, so this is reached only by a kind outside the enum.
  return {};
}

// Differs from plainText for numbers only: the Int 1234567 is "1234567" here and "1,234,567"
// there.
std::string literalText(const MessageArg& arg) {
  switch (arg.kind()) {
    case MessageArg::Kind::Int: {
      int64_t v = arg.intValue();
      return v < 0 ? "-" + unsignedDigits(0 - static_cast<uint64_t>(v)) : unsignedDigits(static_cast<uint64_t>(v));
    }
    case MessageArg::Kind::Float: return util::floatToString(arg.floatValue());
    default: return plainText(arg);
  }
}

// Strips spaces only, not tabs or line breaks. The result is a view into `s`, empty when `s` is
// all spaces.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Writes the placeholder that starts at pattern[open] ('{'); returns the index of its closing
// brace, or npos when the brace does not start a well-formed placeholder.
size_t writePlaceholder(std::string& out, std::string_view pattern, size_t open,
                        std::span<const MessageArg> args) {
  size_t close = pattern.find('}', open + 1);
  if (close == std::string_view::npos) return std::string_view::npos;
  std::string_view body = pattern.substr(open + 1, close - open - 1);
  size_t comma = body.find(',');
  std::string_view indexText = trimBlanks(body.substr(0, comma));
  // Nine digits at most keep the index below 10^9, so the loop that builds it cannot overflow.
  // "{}" and an index of ten digits are refused, and the caller keeps the brace as text.
  if (indexText.empty() || indexText.size() > 9) return std::string_view::npos;
  size_t index = 0;
  for (char c : indexText) {
    if (c < '0' || c > '9') return std::string_view::npos;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  std::string_view type, style;
  // For "{0, number, #.##}" the body splits into index "0", type "number" and style "#.##".
  // Without a second comma, the substr length is npos and the type takes the rest.
  if (comma != std::string_view::npos) {
    std::string_view rest = body.substr(comma + 1);
    size_t comma2 = rest.find(',');
    type = trimBlanks(rest.substr(0, comma2));
    if (comma2 != std::string_view::npos) style = trimBlanks(rest.substr(comma2 + 1));
  }
  bool twoDecimals = false;
  if (!type.empty()) {
    // Checked before the index is compared with the arguments, so an unsupported type or style
    // throws even when its argument is absent.
    if (type != "number" || !(style.empty() || style == "#.##")) {
      throw std::logic_error("Unsupported message placeholder {" + std::string(body) + "}.");
    }
    twoDecimals = style == "#.##";
  }
  // Rebuilt from the trimmed index alone: with one argument, "{ 3 ,number}" shows as "{3}".
  // Returning `close` counts it as handled, so the caller does not copy the rest of it again.
  if (index >= args.size()) {
    out += '{';
    out += indexText;
    out += '}';
    return close;
  }
  const MessageArg& arg = args[index];
  bool isNumber = arg.kind() == MessageArg::Kind::Int || arg.kind() == MessageArg::Kind::Float;
  // The two-decimal style applies to numbers alone; a text or Boolean argument under it falls back
  // to its plain form.
  out += twoDecimals && isNumber ? formatTwoDecimals(arg) : plainText(arg);
  return close;
}

}  // namespace

// Breaks go between lines only, so there is none at the end, and an empty vector gives an empty
// text.
MessageArg MessageArg::lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += '\n';
    joined += lines[i];
  }
  return MessageArg(std::move(joined));
}

std::string ErrorMessages::formatNumber(int64_t value) {
  std::string out;
  if (value < 0) out += '-';
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  appendGrouped(out, unsignedDigits(magnitude));
  return out;
}

// Unlike formatTwoDecimals, this groups the integer part and keeps a zero before the point:
// 1234.5678 becomes "1,234.568" and 0.5 stays "0.5".
std::string ErrorMessages::formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-∞" : "∞";
  auto [integer, fraction] = decimalParts(std::fabs(value), 3);
  std::string out = std::signbit(value) ? "-" : "";
  appendGrouped(out, integer);
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

std::string ErrorMessages::format(std::string_view pattern, std::span<const MessageArg> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  // Toggled by each lone apostrophe. With the argument 5, "it''s '{0}' {0}" gives "it's {0} 5". An
  // apostrophe without a partner quotes everything up to the end of the pattern.
  bool quoted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\'') {
      // Tested first, inside quotes as well as outside, so a doubled apostrophe is written as one
      // and leaves the quoting state alone.
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += '\'';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == '{' && !quoted) {
      // The argument's text goes straight to `out` and is not scanned again, so braces or
      // apostrophes in it show as they are.
      size_t close = writePlaceholder(out, pattern, i, args);
      if (close == std::string_view::npos) {
        out += c;  // not a placeholder: keep the brace as text
      } else {
        i = close;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::string ErrorMessages::create(std::string_view key, std::span<const MessageArg> args) {
  const std::string& text = MessageBundle::instance().text(key);
  // Skipping `format` means that '' would show as two apostrophes; a bundle text used without
  // arguments must write a single one.
  if (args.empty()) return text;
  return format(text, args);
}

std::string ErrorMessages::create(std::string_view key, const std::vector<MessageArgument>& args) {
  std::vector<MessageArg> converted;
  converted.reserve(args.size());
  for (const MessageArgument& a : args) converted.push_back(toMessageArg(a));
  return create(key, std::span<const MessageArg>(converted));
}

std::string ErrorMessages::createIndented(std::string_view key, std::string_view indent,
                                          std::span<const MessageArg> args) {
  // The arguments are filled in before the text is split, so line breaks that come from an
  // argument are indented too.
  std::string text = create(key, args);
  std::string out;
  size_t i = 0;
  bool first = true;
  // With an indent of two spaces, "a\r\nb\n" becomes "  a\n  b": a break at the very end starts no
  // further line. Blank lines in between still get the indent, and an empty text stays empty.
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    if (!first) out += '\n';
    first = false;
    out += indent;
    out.append(text, i, end - i);
    // Steps over the second half of "\r\n", which would otherwise count as an extra blank line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    i = end + 1;
  }
  return out;
}

std::string ErrorMessages::formatLiteral(std::string_view text, std::span<const MessageArg> args) {
  if (args.empty()) return std::string(text);
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // `s` and `d` are treated alike, whatever the argument's kind. There is no escape for a
    // percent sign: "%%d" with 5 gives "%5". Arguments beyond the last placeholder are ignored.
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
        next < args.size()) {
      out += literalText(args[next++]);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

MessageArg toMessageArg(const MessageArgument& argument) {
  switch (argument.kind()) {
    case MessageArgument::Kind::Identifier:
      // A name may hold terminal controls (a backquoted name, a key of a parsed document made a
      // property): a message shows each as a visible character.
      return MessageArg(ReportText::replaceControls(argument.identifier()->toString()));
    case MessageArgument::Kind::Text:
      // Texts taken from data (a URI, a regex pattern) keep their line breaks only.
      return MessageArg(ReportText::replaceControlsKeepingLineFeeds(argument.text()));
    case MessageArgument::Kind::Multiline:
      return MessageArg::lines(argument.lines());
    case MessageArgument::Kind::ProgramValue:
      return MessageArg(utf16ToUtf8(ProgramValue{argument.text(), argument.value()}.toString()));
    case MessageArgument::Kind::Value: {
      const Value& v = argument.value();
      // Numbers are passed on as numbers, so that grouping and the two-decimal style are still
      // decided by the bundle text.
      switch (v.tag()) {
        case ValueTag::Absent: return MessageArg::null();
        case ValueTag::Boolean: return MessageArg::boolean(v.asBoolean());
        case ValueTag::Int: return MessageArg(v.asInt());
        case ValueTag::Float: return MessageArg(v.asFloat());
        case ValueTag::String:
          return MessageArg(ReportText::replaceControlsKeepingLineFeeds(v.asString()->toUtf8()));
        case ValueTag::Null:
        case ValueTag::Object: break;
      }
      // Only Null and Object leave the switch above; the renderer writes them on one line.
      std::string text = VmValueRenderer::singleLine(VmValueRenderer::kNoLimit).renderUtf8(v);
      return MessageArg(ReportText::replaceControls(text));
    }
  }
  throw std::logic_error("Unreachable code.");
}

namespace {

// An argument's string form in a literal message: what the value says of itself.
MessageArg toLiteralArg(const MessageArgument& argument) {
  // Only runtime values have a different form in a literal message; names, texts, lines and
  // program values convert as they do for bundle texts.
  if (argument.kind() != MessageArgument::Kind::Value) return toMessageArg(argument);
  const Value& v = argument.value();
  switch (v.tag()) {
    case ValueTag::Absent: return MessageArg("null");
    case ValueTag::Int: return MessageArg(v.asInt());
    case ValueTag::Float: return MessageArg(v.asFloat());
    case ValueTag::Boolean: return MessageArg::boolean(v.asBoolean());
    // Strings, Null and objects take their own string form here, not the renderer's text that
    // toMessageArg uses for Null and objects.
    default: return MessageArg(utf16ToUtf8(valueToString(v)));
  }
}

}  // namespace

std::string ErrorMessages::formatLiteral(std::string_view text, const std::vector<MessageArgument>& args) {
  if (args.empty()) return std::string(text);
  std::vector<MessageArg> converted;
  converted.reserve(args.size());
  // Int and Float keep their kind through this conversion, which lets literalText write them
  // ungrouped in the overload called below.
  for (const MessageArgument& a : args) converted.push_back(toLiteralArg(a));
  return formatLiteral(text, std::span<const MessageArg>(converted));
}

}  // namespace vyl::core::runtime
