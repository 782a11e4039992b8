// Option helpers: the at-most-once rule, split lists and the usage errors of option values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/commons/command_line.h"

namespace vyl::cli::commons {

// An option that takes a value; `files` offers file names in completion scripts.
Option valuedOption(std::vector<std::string> names, std::string metavar, std::string help, bool files = false);
// A flag (no value).
Option flagOption(std::vector<std::string> names, std::string help);

// A usage error of an option's value: `Invalid value for "--name": text`.
UsageError optionError(const Option& option, const std::string& text);
// The value of an at-most-once option: none when absent; a second occurrence is
// "Option cannot be repeated".
std::optional<std::string> single(const Option& option);
// An at-most-once flag: true when its last word turned it on.
bool singleFlag(const Option& option, bool whenAbsent);
// The values of every occurrence, each cut at every `separator` (taken literally; empty
// pieces remain), in command-line order.
std::vector<std::string> splitAll(const Option& option, const std::string& separator);
// A path option's value as a path: a text holding a NUL byte names no file (the system would
// take the name only up to the NUL, so a different file), and is "Nul character not allowed".
std::string pathText(const Option& option, const std::string& text);
// `single`, for a path option.
std::optional<std::string> singlePath(const Option& option);
// The values of every occurrence, in order.
std::vector<std::string> allValues(const Option& option);
// Cuts at every occurrence of `separator`, keeping empty pieces.
std::vector<std::string> splitLiteral(const std::string& text, const std::string& separator);

}  // namespace vyl::cli::commons
