// `Strings`: splitting a command text into words the way a POSIX shell does.
#pragma once

#include <string>
#include <vector>

namespace vyl::cli::commons::Strings {

// Quotes group, a backslash escapes the next character (not inside single quotes), white
// space separates; never fails.
std::vector<std::string> shlex(const std::string& input);

}  // namespace vyl::cli::commons::Strings
