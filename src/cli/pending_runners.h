// Runners of commands whose subsystems are still to come: each fails with an internal error that names what it waits for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

class CliCommandRunner final : public PendingRunner {
 public:
  CliCommandRunner(commons::CliBaseOptions options, std::vector<std::string> reservedLongNames,
                   std::vector<std::string> reservedShortNames, std::vector<std::string> args)
      : PendingRunner(std::move(options), "vyl run", "command modules"),
        reservedLongNames_(std::move(reservedLongNames)),
        reservedShortNames_(std::move(reservedShortNames)),
        args_(std::move(args)) {}

 private:
  std::vector<std::string> reservedLongNames_;
  std::vector<std::string> reservedShortNames_;
  std::vector<std::string> args_;
};

}  // namespace vyl::cli
