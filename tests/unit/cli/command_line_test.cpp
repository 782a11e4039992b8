// The command tree: option occurrences, checks between options, arguments, argument files, version and help.
#include <gtest/gtest.h>

#include "cli/commands/eval_command.h"
#include "cli/commands/root_command.h"
#include "cli/commons/command_line.h"
#include "cli_process.h"

namespace vyl::cli::test {

using commons::CommandLine::parse;
using commons::UsageError;

namespace {

// The `eval` command after parsing `args` (which follow "eval").
commands::EvalCommand& parseEval(commands::RootCommand& root, std::vector<std::string> args) {
  args.insert(args.begin(), "eval");
  std::vector<commons::Command*> path = parse(root, args);
  return dynamic_cast<commands::EvalCommand&>(*path.back());
}

std::string usageError(std::vector<std::string> args) {
  commands::RootCommand root;
  try {
    parse(root, args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(CommandLineTest, EvalOptionsReachTheCommand) {
  commands::RootCommand root;
  auto& eval = parseEval(root, {"-o", "out.txt", "--expression=x", "-fjson", "b.vyl", "a.vyl"});
  EXPECT_EQ(eval.outputPath, "out.txt");
  EXPECT_EQ(eval.expression, "x");
  EXPECT_EQ(eval.baseOptions.format, "json");
  EXPECT_EQ(eval.moduleOutputSeparator, "---");
  ASSERT_EQ(eval.modules.size(), 2u);
  EXPECT_EQ(eval.modules[0].toString(), "b.vyl");
  EXPECT_TRUE(eval.powerAssertionsEnabled);
}

TEST(CommandLineTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"eval", "-o", "a", "-o", "b", "m.vyl"}, "Invalid value for \"--output-path\": Option cannot be repeated"},
      {{"eval", "--format", "yaml", "--format", "json", "m.vyl"}, "Invalid value for \"--format\": Option cannot be repeated"},
      {{"eval", "-m", "d", "-x", "e", "m.vyl"},
       "Invalid value for \"--multiple-file-output-path\": Option is mutually exclusive with -o, --output-path and "
       "-x, --expression."},
      {{"eval", "-o", "f", "-m", "d", "m.vyl"},
       "Invalid value for \"--multiple-file-output-path\": Option is mutually exclusive with -o, --output-path and "
       "-x, --expression."},
      {{"eval"}, "missing argument MODULES"},
      {{"eval", "--timeout", "1.5", "m.vyl"}, "Invalid value for \"--timeout\": 1.5 is not a valid integer"},
      {{"eval", "--color", "sometimes", "m.vyl"},
       "Invalid value for \"--color\": invalid choice: sometimes. (choose from never, auto, always)"},
      {{"eval", "--version", "m.vyl"}, "no such option --version"},
      {{"eval", "--allowed-modules", "(", "m.vyl"}, ""},  // the regular-expression engine's text
  };
  for (const Case& c : cases) {
    std::string message = usageError(c.args);
    std::string expected = c.message.empty() ? "Invalid value for \"--allowed-modules\": " : c.message;
    EXPECT_TRUE(message.starts_with(expected)) << message;
  }
}

TEST(CommandLineTest, LastPowerAssertionFlagWinsAndTestModeIsHidden) {
  commands::RootCommand root;
  auto& eval = parseEval(root, {"--power-assertions", "--no-power-assertions", "--test-mode", "m.vyl"});
  EXPECT_FALSE(eval.powerAssertionsEnabled);
  EXPECT_TRUE(eval.testMode);
  std::string help = commons::CommandLine::formatHelp(eval);
  EXPECT_EQ(help.find("--test-mode"), std::string::npos);
  EXPECT_NE(help.find("For more information, visit "), std::string::npos);
}

TEST(CommandLineTest, ArgumentFilesOnlyAtTheTopLevel) {
  TempDir dir;
  dir.write("args", "eval -x 'a b'\n# a comment\nm.vyl\n");
  commands::RootCommand root;
  auto path = parse(root, {"@" + (dir.path() / "args").string()});
  auto& eval = dynamic_cast<commands::EvalCommand&>(*path.back());
  EXPECT_EQ(eval.expression, "a b");
  ASSERT_EQ(eval.modules.size(), 1u);
  // After `eval` the word is a module in dependency notation, not a file.
  commands::RootCommand root2;
  auto& eval2 = parseEval(root2, {"@dep/mod.vyl"});
  EXPECT_EQ(eval2.modules.at(0).toString(), "@dep/mod.vyl");
}

TEST(CommandLineTest, ProgramEntry) {
  TempDir dir;
  ProcessResult version = runVyl({"--version", "--bogus"}, dir.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("Vyl 0.32.2 (")) << version.out;
  ProcessResult help = runVyl({}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("eval"), std::string::npos);
  ProcessResult usage = runVyl({"eval", "-o", "a", "-o", "b", "m.vyl"}, dir.path());
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_NE(usage.err.find("Error: Invalid value for \"--output-path\": Option cannot be repeated"), std::string::npos)
      << usage.err;
  EXPECT_EQ(usage.err.find("bug report"), std::string::npos);
}

}  // namespace vyl::cli::test
