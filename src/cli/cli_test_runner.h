// `CliTestRunner`: the `test` command: evaluates test modules, prints their reports and the summary, writes JUnit files.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cli/commons/base_options.h"
#include "cli/commons/cli_command.h"
#include "core/test_results.h"

namespace vyl::cli {

class CliTestRunner final : public commons::CliCommand {
 public:
  CliTestRunner(commons::CliBaseOptions options, commons::CliTestOptions testOptions,
                std::FILE* consoleWriter = stdout, std::FILE* errWriter = stderr);

 protected:
  void doRun() override;

 private:
  void evalTest(core::EvaluatorBuilder& builder);
  // The JUnit file of one module inside the reports directory; a name that would lead
  // anywhere else is refused.
  std::filesystem::path junitReportFile(const std::string& baseName, const std::string& subject);

  commons::CliTestOptions testOptions_;
  std::FILE* consoleWriter_;
  std::FILE* errWriter_;
};

}  // namespace vyl::cli
