// The runner of `vyl format`: prints, checks or rewrites source files in the canonical layout.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commons/cli_command.h"
#include "formatter/grammar_version.h"

namespace vyl::cli {

class CliFormatterCommand final : public commons::CliCommand {
 public:
  // `grammarVersion` is 1 or 2; the writers default to standard output and standard error.
  CliFormatterCommand(std::vector<std::filesystem::path> paths, int grammarVersion, bool overwrite,
                      bool diffNameOnly, bool silent);
  CliFormatterCommand(std::vector<std::filesystem::path> paths, int grammarVersion, bool overwrite,
                      bool diffNameOnly, bool silent, std::ostream& consoleWriter, std::ostream& errWriter);

 protected:
  void doRun() override;
  bool usesEvaluator() const override { return false; }

 private:
  enum Status { OK = 0, ERROR = 1, VIOLATION = 11 };

  // Calls `each` for every input in order; directories are walked while inputs are processed.
  void allPaths(const std::function<void(const std::filesystem::path&)>& each) const;
  void handlePaths(Status& status);
  void handlePath(const std::filesystem::path& path, Status& status);
  void writeLine(const std::string& message);
  void writeErrLine(const std::string& message);

  std::vector<std::filesystem::path> paths_;
  formatter::GrammarVersion grammarVersion_;
  bool overwrite_;
  bool diffNameOnly_;
  bool silent_;
  std::ostream& consoleWriter_;
  std::ostream& errWriter_;
};

}  // namespace vyl::cli
