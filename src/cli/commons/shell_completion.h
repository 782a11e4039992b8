// `ShellCompletion`: completion scripts of a command tree for bash, zsh and fish.
#pragma once

#include <string>

#include "cli/commons/command_line.h"

namespace vyl::cli::commons::ShellCompletion {

// The script for `shell` ("bash", "zsh" or "fish"): subcommand names, option names, choice
// words of options and arguments, and file names where a value is a path.
std::string generate(const Command& root, const std::string& shell);

}  // namespace vyl::cli::commons::ShellCompletion
