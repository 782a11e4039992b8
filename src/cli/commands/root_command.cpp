// The command tree of the `vyl` tool.
#include "cli/commands/root_command.h"

#include "cli/commands/eval_command.h"
#include "cli/commands/other_commands.h"

namespace vyl::cli::commands {

// Builds the whole command tree of `vyl` and answers for mistyped words at its top level. The
// constructor installs the common options and then registers each command, handing over its
// ownership. The registration order shows through, because suggestions() lists the subcommands in
// that order.
RootCommand::RootCommand() : NoOpCommand("vyl", "") {
  printHelpOnEmptyArgs = true;
  commons::commands::installCommonOptions(*this, true);
  argumentFiles = commons::ArgumentFiles::On;  // set last, by the terminal set-up of the root
  addSubcommand(std::make_unique<EvalCommand>());
  addSubcommand(std::make_unique<ReplCommand>());
  addSubcommand(std::make_unique<ServerCommand>());
  addSubcommand(std::make_unique<TestCommand>());
  addSubcommand(std::make_unique<ProjectCommand>());
  addSubcommand(std::make_unique<DownloadPackageCommand>());
  addSubcommand(std::make_unique<AnalyzeCommand>());
  addSubcommand(std::make_unique<FormatterCommand>());
  addSubcommand(std::make_unique<RunCommand>());
  addSubcommand(std::make_unique<ShellCompletionCommand>());
}

std::vector<std::string> RootCommand::suggestions(const std::string& word,
                                                  const std::vector<std::string>& candidates) const {
  if (word.starts_with("-")) return candidates;
  std::vector<std::string> names;
  // The candidates passed in are not used for a plain word: it stands where a subcommand belongs,
  // so the registered names are the useful answer.
  for (const auto& sub : subcommands()) names.push_back(sub->name());
  return names;
}

}  // namespace vyl::cli::commands
