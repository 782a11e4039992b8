// The at-most-once rule and split lists.
#include "cli/commons/option_helpers.h"

#include "core/util/string_utils.h"

namespace vyl::cli::commons {

// Builds option declarations and reads back what the parser stored in their occurrences. Readers
// of at-most-once options all go through single, which rejects repeats, while the list readers
// accept any number of occurrences and keep their order. Failures are thrown as usage errors that
// carry the option's primary name.
Option valuedOption(std::vector<std::string> names, std::string metavar, std::string help, bool files) {
  Option o;
  o.names = std::move(names);
  o.metavar = std::move(metavar);
  o.help = std::move(help);
  o.completesFiles = files;
  return o;
}

Option flagOption(std::vector<std::string> names, std::string help) {
  Option o;
  o.names = std::move(names);
  o.help = std::move(help);
  o.isFlag = true;
  return o;
}

UsageError optionError(const Option& option, const std::string& text) {
  return UsageError("Invalid value for \"" + option.primaryName() + "\": " + text, option.primaryName());
}

std::optional<std::string> single(const Option& option) {
  // Tested before the value is read, so a repeat fails even when both values are equal.
  if (option.occurrences.size() > 1) throw optionError(option, "Option cannot be repeated");
  if (option.occurrences.empty()) return std::nullopt;
  return option.occurrences.front().value;
}

std::string pathText(const Option& option, const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    // Shown with `\0` for each NUL: the message is read as a C string, which would end there.
    throw optionError(option, "Nul character not allowed: " + core::util::StringUtils::showNul(text));
  }
  return text;
}

std::optional<std::string> singlePath(const Option& option) {
  std::optional<std::string> text = single(option);
  // Called only for its check, which throws on a NUL; the returned copy isn't needed.
  if (text) pathText(option, *text);
  return text;
}

bool singleFlag(const Option& option, bool whenAbsent) {
  std::optional<std::string> value = single(option);
  // The stored word must be exactly "true" to count as on; whenAbsent matters only when there is
  // no occurrence.
  return value ? *value == "true" : whenAbsent;
}

// Cutting "a,,b" at "," finds matches at 1 and 2 and gives "a", "" and "b". Empty text gives one
// empty piece, so the result is never empty. The separator must not be empty, because the search
// moves on by its length.
std::vector<std::string> splitLiteral(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    pieces.push_back(text.substr(start, at - start));
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string> splitAll(const Option& option, const std::string& separator) {
  std::vector<std::string> result;
  for (const auto& occurrence : option.occurrences) {
    // The pieces belong to a temporary list that lives as long as the loop, so they can be moved
    // out.
    for (std::string& piece : splitLiteral(occurrence.value, separator)) result.push_back(std::move(piece));
  }
  return result;
}

std::vector<std::string> allValues(const Option& option) {
  std::vector<std::string> result;
  for (const auto& occurrence : option.occurrences) result.push_back(occurrence.value);
  return result;
}

}  // namespace vyl::cli::commons
