// `RootCommand`: the top of the `vyl` command tree.
#pragma once

#include "cli/commons/commands/base_commands.h"

namespace vyl::cli::commands {

class RootCommand final : public commons::commands::NoOpCommand {
 public:
  RootCommand();
  // An unplaceable option gets every candidate; a word in place of a subcommand gets every
  // subcommand name, in registration order.
  std::vector<std::string> suggestions(const std::string& word, const std::vector<std::string>& candidates) const override;
};

}  // namespace vyl::cli::commands
