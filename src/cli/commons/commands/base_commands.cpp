// The command bases: common options, module arguments, epilogs and the version option.
#include "cli/commons/commands/base_commands.h"

#include "cli/commons/cli_exception.h"
#include "core/release.h"

namespace vyl::cli::commons::commands {

// Gives commands their shared setup in two phases. Constructors declare options and arguments on
// the command, and finalize later turns the words parsed into them into typed values, so the typed
// fields mean nothing before it has run. Bad module words surface there as usage errors, while the
// version option acts through an eager action that throws its text as a message.
std::string helpLink() { return "https://vyl-lang.org/docs/" + core::Release::current().version.toString() + "/vyl-cli/index.html#usage"; }

std::string helpEpilogText() { return "For more information, visit " + helpLink(); }

BaseCommand::BaseCommand(std::string name, std::string helpString) : Command(std::move(name), std::move(helpString)) {
  argumentFiles = ArgumentFiles::Off;
  baseOptions.declare(*this);
}

ModulesCommand::ModulesCommand(std::string name, std::string helpString)
    : BaseCommand(std::move(name), std::move(helpString)) {
  Argument argument;
  argument.name = "modules";
  argument.help = "Module paths or URIs to evaluate.";
  argument.minCount = 1;
  // With a minimum of one, -1 stands for no upper limit.
  argument.maxCount = -1;
  argument.completesFiles = true;
  // The local was moved away, so finalize reads the parsed words through this pointer to the
  // command's own copy.
  modulesArgument_ = &addArgument(std::move(argument));
  projectOptions.declare(*this);
}

std::vector<core::util::Uri> parseModuleArguments(const Argument& argument) {
  std::vector<core::util::Uri> result;
  for (const std::string& word : argument.values) {
    try {
      result.push_back(BaseOptions::parseModuleName(word));
    } catch (const CliException& e) {
      // Rethrown with the argument's name, so the user learns which argument held the bad word;
      // the first bad word ends the loop.
      throw UsageError("Invalid value for \"" + argument.name + "\": " + e.what(), argument.name);
    }
  }
  return result;
}

void ModulesCommand::finalize() {
  BaseCommand::finalize();
  modules = parseModuleArguments(*modulesArgument_);
  projectOptions.finalize();
}

NoOpCommand::NoOpCommand(std::string name, std::string helpString) : Command(std::move(name), std::move(helpString)) {
  argumentFiles = ArgumentFiles::Off;
}

void installCommonOptions(Command& command, bool includeVersion) {
  if (!includeVersion) return;
  Option version;
  version.names = {"-v", "--version"};
  version.help = "Show the version and exit";
  version.isFlag = true;
  // Copied so that the action owns its text and doesn't depend on the command.
  std::string name = command.name();
  version.eagerAction = [name] {
    std::string text = core::Release::current().versionInfo;
    if (name != "vyl") {
      // Only the first match is replaced: for a command named "abc", "Vyl 1 Vyl" becomes "abc 1
      // Vyl".
      size_t at = text.find("Vyl");
      if (at != std::string::npos) text.replace(at, 3, name);
    }
    throw PrintMessage{text, 0};
  };
  command.addOption(std::move(version));
}

}  // namespace vyl::cli::commons::commands
