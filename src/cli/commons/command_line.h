// `CommandLine`: the command-line parser of the tool: commands with subcommands, options, arguments, help and usage errors.
#pragma once

#include <functional>
#include <memory>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vyl::cli::commons {

class Command;

// A usage error: the parser prints the usage line of `command` and "Error: " with the message,
// and ends with status 1. `paramName` names the option or argument that failed, if any.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message, std::string paramName = {})
      : std::runtime_error(message), paramName(std::move(paramName)), message_(message) {}
  // The whole text: a refused value may hold U+0000, where `what()` ends.
  const std::string& message() const { return message_; }
  std::string paramName;
  const Command* command = nullptr;

 private:
  std::string message_;
};

// A request to print a text and end with a status (the version option).
struct PrintMessage {
  std::string message;
  int statusCode = 0;
};

// A request to print a command's help and end with status 0.
struct PrintHelp {
  const Command* command;
};

// One declared option. The parser records each occurrence (the name used and its value; "true"
// or "false" for a flag); the command converts them in its `finalize`.
struct Option {
  struct Occurrence {
    std::string name;
    std::string value;
  };

  std::vector<std::string> names;           // "-o", "--output-path"
  std::vector<std::string> secondaryNames;  // flags only: the names that turn it off
  std::string metavar;                      // empty for a flag
  std::string help;
  bool isFlag = false;
  bool hidden = false;
  std::function<void()> eagerAction;  // acts as soon as it is met (throws PrintMessage)
  std::vector<std::string> completionChoices;
  bool completesFiles = false;

  std::vector<Occurrence> occurrences;

  // "-o, --output-path"
  std::string displayNames() const;
  // The long name, for messages ("--output-path"), else the first.
  const std::string& primaryName() const;
  bool hasName(const std::string& name) const;
};

struct Argument {
  std::string name;  // "modules"
  std::string help;
  int minCount = 1;
  int maxCount = 1;  // -1: no limit
  bool completesFiles = false;
  std::vector<std::string> completionChoices;
  std::vector<std::string> values;
};

// Argument files: a word "@file" stands for the words of that file.
enum class ArgumentFiles { Inherit, On, Off };

class Command {
 public:
  Command(std::string name, std::string shortHelp);
  virtual ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  const std::string& name() const { return name_; }
  const std::string& shortHelp() const { return shortHelp_; }
  // The help text shown above the options (Markdown); the first line of it by default.
  virtual std::string helpText() const { return shortHelp_; }
  virtual std::string helpEpilog() const { return {}; }

  Option& addOption(Option option);
  Argument& addArgument(Argument argument);
  Command& addSubcommand(std::unique_ptr<Command> command);

  const std::vector<std::unique_ptr<Option>>& options() const { return options_; }
  const std::vector<std::unique_ptr<Argument>>& arguments() const { return arguments_; }
  const std::vector<std::unique_ptr<Command>>& subcommands() const { return subcommands_; }
  Command* parent() const { return parent_; }
  // "vyl eval"
  std::string commandPath() const;

  // Converts and checks the recorded occurrences after parsing; throws UsageError.
  virtual void finalize() {}
  // The command's work, called on every command of the invoked path, the root's first.
  virtual void run() {}

  // Suggestions for an unplaceable word: by default the candidates that look like it.
  virtual std::vector<std::string> suggestions(const std::string& word, const std::vector<std::string>& candidates) const;

  ArgumentFiles argumentFiles = ArgumentFiles::Inherit;
  bool printHelpOnEmptyArgs = false;
  bool builtInHelp = true;                   // "-h" and "--help"
  bool treatUnknownOptionsAsArgs = false;    // unknown options reach the arguments
  bool invokeWithoutSubcommand = false;      // a group that runs without a subcommand
  bool hiddenFromHelp = false;               // left out of its parent's list of commands
  bool helpBeforeErrors = false;             // of a root: a help request wins over usage errors before it

  bool argumentFilesEnabled() const;
  Option* findOption(const std::string& name) const;
  Command* findSubcommand(const std::string& name) const;

 private:
  std::string name_;
  std::string shortHelp_;
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Option>> options_;
  // Adds the names and turn-off names of `option` to `optionsByName_`, keeping those taken.
  void indexNames(Option* option) const;

  // Every name and turn-off name of the options, to the first option declared under it: a
  // command line is read word by word, and a command may declare thousands of options. Made on
  // the first search: every start builds the whole tree of commands, but reads the options of
  // only the few on the command line's path.
  mutable std::unordered_map<std::string, Option*> optionsByName_;
  mutable bool indexed_ = false;
  std::vector<std::unique_ptr<Argument>> arguments_;
  std::vector<std::unique_ptr<Command>> subcommands_;
};

namespace CommandLine {
// Parses `args` (without the program name) against the tree, finalizes every command of the
// invoked path and returns that path, root first. Throws UsageError, PrintHelp, PrintMessage.
std::vector<Command*> parse(Command& root, const std::vector<std::string>& args);
// Parses and runs; prints help, messages and usage errors itself and answers the status to
// end with (0 after a normal run). Errors of the commands' `run` pass through.
int main(Command& root, const std::vector<std::string>& args);

// The help page of a command.
std::string formatHelp(const Command& command);
// The first line of a help text that holds more than blanks, without its indentation, as the
// command listings of help show it (a help text may begin with a line feed).
std::string firstLine(const std::string& text);
// A usage error as the parser prints it: the usage line of its command (else of `root`), the
// pointer to the help, and "Error: " with the message.
std::string formatUsageError(const UsageError& error, const Command& root);
// "Usage: vyl eval [<options>] <modules>..."
std::string formatUsage(const Command& command);
// "missing argument MODULES": the error of an argument that got no value, named as usage lines
// and help do not (upper case, "_" for "-").
std::string missingArgumentMessage(const std::string& name);
// The words of an argument file: split at white space, quotes group, "#" starts a comment. A
// quote that is never closed is a UsageError.
std::vector<std::string> splitArgumentFile(const std::string& text);
// Writes `text` to `stream` and flushes it. A stream that does not take it all (a full disk, a
// closed pipe) is a `CliException` "Cannot write the output: " with the system's reason, exit
// code 1: what was asked for never reached the user.
void writeOutput(std::FILE* stream, std::string_view text);
}  // namespace CommandLine

}  // namespace vyl::cli::commons
