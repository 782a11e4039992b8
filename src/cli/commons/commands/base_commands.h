// `BaseCommand`, `ModulesCommand`, `NoOpCommand` and `installCommonOptions`: the bases of the tool's commands.
#pragma once

#include <string>
#include <vector>

#include "cli/commons/base_options.h"
#include "cli/commons/command_line.h"

namespace vyl::cli::commons::commands {

// The link to the usage section of the command-line documentation.
std::string helpLink();
// "For more information, visit " and the link.
std::string helpEpilogText();

// A command that evaluates modules: the common options, its help text, no argument files.
class BaseCommand : public Command {
 public:
  BaseCommand(std::string name, std::string helpString);
  std::string helpEpilog() const override { return helpEpilogText(); }
  void finalize() override { baseOptions.finalize(); }

  BaseOptions baseOptions;
};

// A `BaseCommand` over one or more modules, with the project options.
class ModulesCommand : public BaseCommand {
 public:
  ModulesCommand(std::string name, std::string helpString);
  void finalize() override;

  // The module arguments as URIs, in command-line order.
  std::vector<core::util::Uri> modules;
  ProjectOptions projectOptions;

 private:
  Argument* modulesArgument_;
};

// A command that only groups subcommands.
class NoOpCommand : public Command {
 public:
  NoOpCommand(std::string name, std::string helpString);
  std::string helpEpilog() const override { return helpEpilogText(); }
};

// The module arguments of `argument`, each through `parseModuleName`.
std::vector<core::util::Uri> parseModuleArguments(const Argument& argument);

// The help presentation of the tree and, when asked, `-v`/`--version` on `command`.
void installCommonOptions(Command& command, bool includeVersion);

}  // namespace vyl::cli::commons::commands
