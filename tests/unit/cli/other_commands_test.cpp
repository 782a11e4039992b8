// The commands beside `eval`: their options and arguments as the runners receive them.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/commands/other_commands.h"
#include "cli/commands/root_command.h"
#include "cli/commons/command_line.h"
#include "cli/commons/shell_completion.h"
#include "cli_process.h"

namespace vyl::cli::test {

using commons::CommandLine::parse;

namespace {

template <class T>
T& parseAs(commands::RootCommand& root, const std::vector<std::string>& args) {
  return dynamic_cast<T&>(*parse(root, args).back());
}

bool contains(const std::vector<std::string>& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

TEST(OtherCommandsTest, TestAndFormat) {
  commands::RootCommand root;
  auto& test = parseAs<commands::TestCommand>(root, {"test", "--no-power-assertions", "--test-reporter", "MINIMAL",
                                                     "--junit-reports", "a", "--junit-reports", "b", "--overwrite",
                                                     "--overwrite"});
  EXPECT_TRUE(test.modules.empty());
  EXPECT_FALSE(test.powerAssertionsEnabled);
  EXPECT_EQ(test.testOptions.cliTestOptions().reporter, commons::TestReporter::MINIMAL);
  EXPECT_EQ(test.testOptions.cliTestOptions().junitDir, std::filesystem::path("b"));
  EXPECT_TRUE(test.testOptions.cliTestOptions().overwrite);
  EXPECT_EQ(test.testOptions.cliTestOptions().junitAggregateSuiteName, "vyl-tests");

  commands::RootCommand root2;
  auto& format = parseAs<commands::FormatterCommand>(root2, {"format", "-s", "--diff-name-only", "-"});
  EXPECT_EQ(format.grammarVersion, 2);
  EXPECT_TRUE(format.silent && format.diffNameOnly);
  EXPECT_EQ(format.paths, (std::vector<std::filesystem::path>{"-"}));
  commands::RootCommand root3;
  EXPECT_EQ(parseAs<commands::FormatterCommand>(root3, {"format", "--grammar-version", "1"}).grammarVersion, 1);
  commands::RootCommand root4;
  EXPECT_THROW(parse(root4, {"format", "--grammar-version", "3"}), commons::UsageError);
}

TEST(OtherCommandsTest, RunPassesUnknownOptionsAndReservesItsOwnNames) {
  commands::RootCommand root;
  auto& run = parseAs<commands::RunCommand>(root, {"run", "cmd.vyl", "--flag", "x", "-h"});
  ASSERT_TRUE(run.module);
  EXPECT_EQ(run.module->toString(), "cmd.vyl");
  EXPECT_EQ(run.args, (std::vector<std::string>{"--flag", "x"}));
  EXPECT_TRUE(run.showHelp);
  auto [longNames, shortNames] = run.reservedNames();
  for (const char* name : {"help", "format", "working-dir", "no-cache", "no-project"})
    EXPECT_TRUE(contains(longNames, name)) << name;
  for (const char* name : {"h", "w", "p", "f", "e", "t"}) EXPECT_TRUE(contains(shortNames, name)) << name;
  TempDir dir;
  ProcessResult help = runVyl({"run", "--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: vyl run")) << help.out;
  ProcessResult missing = runVyl({"run"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("missing argument"), std::string::npos) << missing.err;
}

TEST(OtherCommandsTest, ProjectPackageDownloadAndAnalyze) {
  commands::RootCommand root;
  auto& package = parseAs<commands::PackageCommand>(root, {"project", "package"});
  EXPECT_EQ(package.outputPath, ".out/%{name}@%{version}");
  EXPECT_TRUE(package.projectDirs.empty());
  commands::RootCommand root2;
  EXPECT_THROW(parse(root2, {"project", "resolve", "--project-dir", "x"}), commons::UsageError);
  commands::RootCommand root3;
  EXPECT_THROW(parse(root3, {"download-package"}), commons::UsageError);
  commands::RootCommand root4;
  auto& analyze = parseAs<commands::AnalyzeImportsCommand>(root4, {"analyze", "imports", "-o", "no/such/dir", "m.vyl"});
  EXPECT_EQ(analyze.outputPath, std::filesystem::path("no/such/dir"));
  commands::RootCommand root5;
  EXPECT_THROW(parse(root5, {"analyze", "imports", "-o", "a", "-o", "b", "m.vyl"}), commons::UsageError);
  TempDir dir;
  ProcessResult group = runVyl({"analyze"}, dir.path());
  EXPECT_EQ(group.exitCode, 0);
  EXPECT_NE(group.out.find("imports"), std::string::npos);
  ProcessResult server = runVyl({"server", "x"}, dir.path());
  EXPECT_EQ(server.exitCode, 1);
}

TEST(OtherCommandsTest, FormatAndServerDoNotEvaluateAProjectAbove) {
  TempDir dir;
  dir.write("VylProject", "amends \"vyl:Project\"\n");
  std::filesystem::create_directories(dir.path() / "sub");
  ProcessResult format = runVyl({"format", "x.vyl"}, dir.path() / "sub");
  EXPECT_EQ(format.exitCode, 1);
  EXPECT_EQ(format.err.find("project"), std::string::npos) << format.err;
  EXPECT_NE(format.err.find("IO error while reading `x.vyl`"), std::string::npos) << format.err;
  ProcessResult eval = runVyl({"eval", "x.vyl"}, dir.path() / "sub");
  EXPECT_NE(eval.err.find("VylProject"), std::string::npos) << eval.err;
  ProcessResult noProject = runVyl({"eval", "--no-project", "x.vyl"}, dir.path() / "sub");
  EXPECT_EQ(noProject.err.find("VylProject"), std::string::npos) << noProject.err;
}

TEST(OtherCommandsTest, CompletionScripts) {
  commands::RootCommand root;
  for (const char* shell : {"bash", "zsh", "fish"}) {
    std::string script = commons::ShellCompletion::generate(root, shell);
    EXPECT_NE(script.find("download-package"), std::string::npos) << shell;
    EXPECT_NE(script.find("vyl-binary"), std::string::npos) << shell;  // the format choices
  }
  commands::RootCommand root2;
  EXPECT_THROW(parse(root2, {"shell-completion", "tcsh"}), commons::UsageError);
}

}  // namespace vyl::cli::test
