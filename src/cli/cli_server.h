// `CliServer`: the runner of the `server` command, serving evaluations over standard input and output.
#pragma once

#include "cli/commons/cli_command.h"

namespace vyl::cli {

class CliServer final : public commons::CliCommand {
 public:
  explicit CliServer(commons::CliBaseOptions options) : CliCommand(std::move(options)) {}

 protected:
  // Serves until standard input ends; a protocol error ends the command with its message.
  void doRun() override;
  bool usesEvaluator() const override { return false; }
};

}  // namespace vyl::cli
