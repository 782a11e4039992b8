// `CliCommandRunner`: `vyl run`, which builds the command line a command module describes, parses the words after the module with it and writes the chosen command's result.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/commons/cli_command.h"
#include "core/command/command_spec.h"

namespace vyl::cli {

class CliCommandRunner final : public commons::CliCommand {
 public:
  CliCommandRunner(commons::CliBaseOptions options, std::set<std::string> reservedFlagNames,
                   std::set<std::string> reservedFlagShortNames, std::vector<std::string> args,
                   std::FILE* outputStream, std::FILE* errStream);
  CliCommandRunner(commons::CliBaseOptions options, std::set<std::string> reservedFlagNames,
                   std::set<std::string> reservedFlagShortNames, std::vector<std::string> args)
      : CliCommandRunner(std::move(options), std::move(reservedFlagNames), std::move(reservedFlagShortNames),
                         std::move(args), stdout, stderr) {}
  ~CliCommandRunner() override;

  class SynthesizedRunCommand;

 protected:
  void doRun() override;

 private:
  void evalCmd(core::EvaluatorBuilder& builder);
  void evalCmdCallback(const core::command::CommandSpec& spec);
  void writeOutput(const std::vector<uint8_t>& outputBytes);
  void writeMultipleFileOutput(
      const std::vector<std::pair<std::string, std::shared_ptr<core::FileOutput>>>& outputFiles);

  std::set<std::string> reservedFlagNames_;
  std::set<std::string> reservedFlagShortNames_;
  std::vector<std::string> args_;
  std::FILE* outputStream_;
  std::FILE* errStream_;
  // The state of the command applied last in the invoked chain.
  std::optional<core::command::CommandSpec::State> lastState_;
};

}  // namespace vyl::cli
