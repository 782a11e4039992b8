// Runners of commands whose subsystems are still to come: each fails with an internal error that names what it waits for.
#pragma once

#include <string>

#include "cli/cli_evaluator.h"
#include "cli/commons/base_options.h"
#include "cli/commons/cli_command.h"

namespace vyl::cli {

// The runner of a command whose work needs `missing`; `run` reports it as an internal error.
class PendingRunner : public commons::CliCommand {
 public:
  PendingRunner(commons::CliBaseOptions options, std::string command, std::string missing)
      : CliCommand(std::move(options)), command_(std::move(command)), missing_(std::move(missing)) {}

 protected:
  void doRun() override;

 private:
  std::string command_;
  std::string missing_;
};

class CliRepl final : public PendingRunner {
 public:
  explicit CliRepl(CliEvaluatorOptions options)
      : PendingRunner(options.base, "vyl repl", "the REPL engine and its terminal front end"), options_(std::move(options)) {}

 private:
  CliEvaluatorOptions options_;
};

}  // namespace vyl::cli
