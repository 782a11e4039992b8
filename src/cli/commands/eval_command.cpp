// The `eval` command: its own options, the check of `-m`, and the hand-over to the eval runner.
#include "cli/commands/eval_command.h"

#include "cli/cli_evaluator.h"
#include "cli/commons/option_helpers.h"

namespace vyl::cli::commands {

using commons::Option;

// Declares the options of `eval`, turns what was parsed into plain fields and hands those fields
// to CliEvaluator. The constructor keeps a pointer to each option it adds. finalize() reads the
// parsed occurrences through these pointers, applies the defaults and refuses conflicting output
// options. run() looks at the fields and no longer at the options, so it has to come after
// finalize(), which in turn has to come after parsing.
EvalCommand::EvalCommand() : ModulesCommand("eval", "Render vyl module(s)") {
  outputPathOption_ =
      &addOption(commons::valuedOption({"-o", "--output-path"}, "path", "File path where the output file is placed.", true));
  separatorOption_ = &addOption(
      commons::valuedOption({"--module-output-separator"}, "string",
             "Separator to use when multiple module outputs are written to the same file. (default: ---)"));
  expressionOption_ =
      &addOption(commons::valuedOption({"-x", "--expression"}, "expression", "Expression to be evaluated within the module."));
  multipleFileOutputPathOption_ = &addOption(commons::valuedOption({"-m", "--multiple-file-output-path"}, "path",
                                                    "Directory where a module's multiple file output is placed.", true));
  Option testModeFlag;
  testModeFlag.names = {"--test-mode"};
  testModeFlag.help = "Internal test mode";
  testModeFlag.isFlag = true;
  testModeFlag.hidden = true;
  testModeOption_ = &addOption(std::move(testModeFlag));
  Option power;
  power.names = {"--power-assertions"};
  power.secondaryNames = {"--no-power-assertions"};
  power.help = "Enable power assertions for detailed assertion failure messages.";
  power.isFlag = true;
  powerAssertionsOption_ = &addOption(std::move(power));
}

void EvalCommand::finalize() {
  ModulesCommand::finalize();
  outputPath = commons::singlePath(*outputPathOption_);
  moduleOutputSeparator = commons::single(*separatorOption_).value_or("---");
  expression = commons::single(*expressionOption_);
  multipleFileOutputPath = commons::singlePath(*multipleFileOutputPathOption_);
  // One module's output goes either to a directory of files or to a single destination, so `-m` is
  // refused beside `-o` or `-x`. The check needs all three fields, so it stands after their
  // assignments.
  if (multipleFileOutputPath && (outputPath || expression)) {
    throw commons::optionError(*multipleFileOutputPathOption_,
                               "Option is mutually exclusive with -o, --output-path and -x, --expression.");
  }
  testMode = !testModeOption_->occurrences.empty() && testModeOption_->occurrences.back().value == "true";
  // The last of `--power-assertions` and `--no-power-assertions` wins.
  powerAssertionsEnabled =
      powerAssertionsOption_->occurrences.empty() || powerAssertionsOption_->occurrences.back().value == "true";
}

void EvalCommand::run() {
  // The members are filled by position. Several neighbours share the type optional string, so a
  // swapped pair such as the output path and the format would still compile and send the text to
  // the wrong place.
  CliEvaluatorOptions options{baseOptions.baseOptions(modules, &projectOptions, testMode, powerAssertionsEnabled),
                              outputPath,
                              baseOptions.format,
                              moduleOutputSeparator,
                              multipleFileOutputPath,
                              expression};
  CliEvaluator(std::move(options)).run();
}

}  // namespace vyl::cli::commands
