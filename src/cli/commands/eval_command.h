// `EvalCommand`: `vyl eval`, which renders modules (or an expression within each) to standard output, a file or a directory.
#pragma once

#include <optional>
#include <string>

#include "cli/commons/commands/base_commands.h"

namespace vyl::cli::commands {

class EvalCommand final : public commons::commands::ModulesCommand {
 public:
  EvalCommand();
  std::string helpText() const override { return "Render vyl module(s)"; }
  void finalize() override;
  void run() override;

  std::optional<std::string> outputPath;
  std::string moduleOutputSeparator = "---";
  std::optional<std::string> expression;
  std::optional<std::string> multipleFileOutputPath;
  bool testMode = false;
  bool powerAssertionsEnabled = true;

 private:
  commons::Option* outputPathOption_;
  commons::Option* separatorOption_;
  commons::Option* expressionOption_;
  commons::Option* multipleFileOutputPathOption_;
  commons::Option* testModeOption_;
  commons::Option* powerAssertionsOption_;
};

}  // namespace vyl::cli::commands
