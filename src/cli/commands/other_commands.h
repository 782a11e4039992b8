// The commands beside `eval`: `test`, `format`, `run`, `project` (`resolve`, `package`), `download-package`, `analyze` (`imports`), `repl`, `server` and `shell-completion`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/commons/commands/base_commands.h"

namespace vyl::cli::commands {

using commons::Argument;
using commons::Option;
using commons::commands::BaseCommand;
using commons::commands::ModulesCommand;
using commons::commands::NoOpCommand;

// Declares the command classes that sit beside `eval` in the tree. Their public fields carry the
// result of finalize() to run(), and the private pointers lead back to the declared options and
// arguments, from which finalize() reads the parsed text. An initial value given here is what
// run() sees when the option is absent and finalize() does not assign the field. Classes based on
// BaseCommand or ModulesCommand bring the common evaluation options with them, while the ones
// based directly on Command do without.
class TestCommand final : public BaseCommand {
 public:
  TestCommand();
  void finalize() override;
  void run() override;

  std::vector<core::util::Uri> modules;
  commons::ProjectOptions projectOptions;
  commons::TestOptions testOptions;
  // Starts as true and is set again by finalize(), where the absence of both flags also gives
  // true. The two defaults have to stay equal.
  bool powerAssertionsEnabled = true;

 private:
  // A plain pointer to the declaration, set in the constructor and not owned by this field. It is
  // valid as long as the command keeps its arguments at a fixed address.
  Argument* modulesArgument_;
  Option* powerAssertionsOption_;
};

class FormatterCommand final : public commons::Command {
 public:
  FormatterCommand();
  std::string helpText() const override;
  std::string helpEpilog() const override { return commons::commands::helpEpilogText(); }
  void finalize() override;
  void run() override;

  std::vector<std::filesystem::path> paths;
  // Stays 2 unless the option occurs, since finalize() assigns it just for an occurrence.
  int grammarVersion = 2;
  bool overwrite = false;
  bool diffNameOnly = false;
  bool silent = false;

 private:
  Argument* pathsArgument_;
  Option* grammarVersionOption_;
  Option* overwriteOption_;
  Option* diffNameOnlyOption_;
  Option* silentOption_;
};

class RunCommand final : public BaseCommand {
 public:
  RunCommand();
  void finalize() override;
  void run() override;

  bool showHelp = false;
  // Empty when no module was named. run() has to test it before use, as finalize() does not treat
  // the absence as an error.
  std::optional<core::util::Uri> module;
  // The words after the module, including options unknown to `run`, in the form in which they were
  // typed.
  std::vector<std::string> args;
  commons::ProjectOptions projectOptions;

  // The names of every option of `run`, without dashes: long ones and short ones.
  std::pair<std::vector<std::string>, std::vector<std::string>> reservedNames() const;

 private:
  Option* showHelpOption_;
  Argument* moduleArgument_;
  Argument* argsArgument_;
};

class ResolveCommand final : public BaseCommand {
 public:
  ResolveCommand();
  void finalize() override;
  void run() override;
  std::vector<std::filesystem::path> projectDirs;

 private:
  Argument* dirArgument_;
};

class PackageCommand final : public BaseCommand {
 public:
  PackageCommand();
  void finalize() override;
  void run() override;
  commons::TestOptions testOptions;
  std::vector<std::filesystem::path> projectDirs;
  // May hold placeholders, so it is kept as text and is not yet the name of a directory.
  std::string outputPath = ".out/%{name}@%{version}";
  bool skipPublishCheck = false;

 private:
  Argument* dirArgument_;
  Option* outputPathOption_;
  Option* skipPublishCheckOption_;
};

class ProjectCommand final : public NoOpCommand {
 public:
  ProjectCommand();
};

class DownloadPackageCommand final : public BaseCommand {
 public:
  DownloadPackageCommand();
  void finalize() override;
  void run() override;
  commons::ProjectOptions projectOptions;
  std::vector<core::util::Uri> packageUris;
  bool noTransitive = false;

 private:
  Argument* packageArgument_;
  Option* noTransitiveOption_;
};

class AnalyzeImportsCommand final : public ModulesCommand {
 public:
  AnalyzeImportsCommand();
  void finalize() override;
  void run() override;
  std::optional<std::filesystem::path> outputPath;

 private:
  Option* outputPathOption_;
};

class AnalyzeCommand final : public NoOpCommand {
 public:
  AnalyzeCommand();
};

class ReplCommand final : public BaseCommand {
 public:
  ReplCommand();
  void finalize() override;
  void run() override;
  commons::ProjectOptions projectOptions;
};

class ServerCommand final : public commons::Command {
 public:
  ServerCommand();
  std::string helpEpilog() const override { return commons::commands::helpEpilogText(); }
  void run() override;
};

// Writes the completion script of the whole tree for "bash", "zsh" or "fish".
class ShellCompletionCommand final : public commons::Command {
 public:
  ShellCompletionCommand();
  std::string helpEpilog() const override { return commons::commands::helpEpilogText(); }
  void finalize() override;
  void run() override;
  // One of the three supported names once finalize() has returned, and empty before that.
  std::string shell;

 private:
  Argument* shellArgument_;
};

}  // namespace vyl::cli::commands
