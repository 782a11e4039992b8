// `CliRepl`: the runner of the `repl` command: one REPL server and one terminal loop over it.
#pragma once

#include "cli/cli_evaluator.h"
#include "cli/commons/cli_command.h"

namespace vyl::cli {

class CliRepl final : public commons::CliCommand {
 public:
  explicit CliRepl(CliEvaluatorOptions options) : CliCommand(options.base), options_(std::move(options)) {}

 protected:
  // Returns when the user leaves the loop.
  void doRun() override;

 private:
  CliEvaluatorOptions options_;
};

}  // namespace vyl::cli
