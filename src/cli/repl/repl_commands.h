// The REPL's command words, the record a command line splits into, and the prefix matching that selects commands.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::cli::repl {

// In declaration order, the order of every list of matches and of the completion candidates.
enum class Command { Clear, Examples, Force, Help, Load, Quit, Reset };

inline constexpr std::array<Command, 7> kAllCommands = {Command::Clear, Command::Examples, Command::Force,
                                                        Command::Help,  Command::Load,     Command::Quit,
                                                        Command::Reset};

// The command's word, its name in lower case ("clear" ... "reset").
std::string_view commandWord(Command command);

struct ParsedCommand {
  Command type;
  std::string cmd;  // the ASCII letters right after the colon, as typed
  std::string ws;   // the whitespace after them
  std::string arg;  // everything after that whitespace

  bool operator==(const ParsedCommand&) const = default;
  std::string toString() const;
};

// One record per command whose word starts with the letters after the colon, in declaration
// order; empty when the input does not begin with ":" or no word matches.
std::vector<ParsedCommand> getMatchingCommands(std::string_view input);

}  // namespace vyl::cli::repl
