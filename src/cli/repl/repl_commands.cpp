// Splitting a `:` command line and matching its word against the command words.
#include "cli/repl/repl_commands.h"

namespace vyl::cli::repl {

namespace {

// Tests the ASCII ranges directly, so the result does not depend on the locale and a byte of a
// UTF-8 character is never a letter.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string_view commandWord(Command command) {
  switch (command) {
    case Command::Clear: return "clear";
    case Command::Examples: return "examples";
    case Command::Force: return "force";
    case Command::Help: return "help";
    case Command::Load: return "load";
    case Command::Quit: return "quit";
    case Command::Reset: return "reset";
  }
  // Reached only by a value outside the enumeration, since the switch covers all seven.
  return "";
}

std::string ParsedCommand::toString() const {
  return "ParsedCommand(type=" + std::string(commandWord(type)) + ", cmd=" + cmd + ", ws=" + ws + ", arg=" + arg + ")";
}

std::vector<ParsedCommand> getMatchingCommands(std::string_view input) {
  std::vector<ParsedCommand> result;
  if (input.empty() || input.front() != ':') return result;
  size_t i = 1;
  while (i < input.size() && isAsciiLetter(input[i])) ++i;
  size_t wordEnd = i;
  while (i < input.size() && isSpace(input[i])) ++i;
  // Position 0 is the colon, hence the `- 1`. For ":load a b" `wordEnd` is 5 and `i` is 6: `cmd`
  // is "load", `ws` is " " and `arg` is "a b", inner blanks included.
  std::string cmd(input.substr(1, wordEnd - 1));
  std::string ws(input.substr(wordEnd, i - wordEnd));
  std::string arg(input.substr(i));
  for (Command command : kAllCommands) {
    // The match is case-sensitive, and an empty `cmd` is a prefix of every word, so ":" alone
    // returns all seven commands.
    if (commandWord(command).starts_with(cmd)) result.push_back(ParsedCommand{command, cmd, ws, arg});
  }
  return result;
}

}  // namespace vyl::cli::repl
