// `CliImportAnalyzer`: the runner of `vyl analyze imports`, which renders the import graph of modules.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/commons/cli_command.h"

namespace vyl::cli {

struct CliImportAnalyzerOptions {
  commons::CliBaseOptions base;
  std::optional<std::filesystem::path> outputPath;
  std::optional<std::string> outputFormat;

  bool operator==(const CliImportAnalyzerOptions&) const = default;
  std::string toString() const;
};

class CliImportAnalyzer final : public commons::CliCommand {
 public:
  // The module that imports `vyl:analyze` and renders the graph of the modules named by the
  // external properties "vyl.analyzeImports.N".
  static const char* const kAnalysisModuleText;

  explicit CliImportAnalyzer(CliImportAnalyzerOptions options, std::FILE* consoleWriter = stdout);
  // The rendered import graph.
  std::string render();

 protected:
  void doRun() override;

 private:
  CliImportAnalyzerOptions options_;
  std::FILE* consoleWriter_;
};

}  // namespace vyl::cli
