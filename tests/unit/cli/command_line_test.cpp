// The command tree: option occurrences, checks between options, arguments, argument files, version and help.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_main.h"
#include "cli/commands/eval_command.h"
#include "cli/commands/root_command.h"
#include "cli/commons/cli_exception.h"
#include "cli/commons/command_line.h"
#include "cli_process.h"

namespace vyl::cli::test {

using commons::CommandLine::parse;
using commons::UsageError;

namespace {

// The `eval` command after parsing `args` (which follow "eval").
commands::EvalCommand& parseEval(commands::RootCommand& root, std::vector<std::string> args) {
  // `args` was passed by value, so this changes the helper's own copy.
  args.insert(args.begin(), "eval");
  std::vector<commons::Command*> path = parse(root, args);
  // The last element of the path is the innermost command. The reference stays valid after the
  // local vector is gone, because the vector holds plain pointers; the caller must keep `root`
  // alive while using the result. If another command came last, the cast would throw
  // std::bad_cast.
  return dynamic_cast<commands::EvalCommand&>(*path.back());
}

// Parses against a new command tree, so nothing from an earlier parse can count as a repeated
// option. Success gives the marker "(no error)", which a test can compare like a message. An
// exception that is not a UsageError leaves this helper and fails the calling test.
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
  // Covers the ways to attach a value: as the next word, after an equals sign, and joined to a
  // short flag, where `-fjson` gives "json". The modules are deliberately out of alphabetical
  // order to show that the order given is kept.
  auto& eval = parseEval(root, {"-o", "out.txt", "--expression=x", "-fjson", "b.vyl", "a.vyl"});
  EXPECT_EQ(eval.outputPath, "out.txt");
  EXPECT_EQ(eval.expression, "x");
  EXPECT_EQ(eval.baseOptions.format, "json");
  // Not given on the command line, so this is the default, as is the power assertion flag checked
  // below.
  EXPECT_EQ(eval.moduleOutputSeparator, "---");
  ASSERT_EQ(eval.modules.size(), 2u);
  EXPECT_EQ(eval.modules[0].toString(), "b.vyl");
  EXPECT_TRUE(eval.powerAssertionsEnabled);
}

TEST(CommandLineTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    // Empty where the end of the message can't be fixed in advance; the loop then compares the
    // part before it.
    std::string message;
  };
  // The two mutual exclusion cases put `-m` first and last. Both messages blame
  // `--multiple-file-output-path`, so the wording doesn't depend on the order of the options.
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
    // A prefix test, because the text of the regular expression engine follows the prefix in the
    // last case. For the other cases it also accepts extra text after the expected message.
    EXPECT_TRUE(message.starts_with(expected)) << message;
  }
}

TEST(CommandLineTest, TheHelpFlagJoinsOtherShortFlagsAndTakesNoValue) {
  // The help letter is placed first, last and after two other flags. In `-hx` it stands before
  // `x`, which normally takes a value, and help is shown without one.
  const std::vector<std::vector<std::string>> helpRequests = {
      {"-hv"}, {"format", "-hs"}, {"format", "-sh"}, {"format", "-swh"}, {"eval", "-hx", "m.vyl"}};
  for (const auto& args : helpRequests) {
    commands::RootCommand root;
    // Stays null if parse returns normally, which makes the ASSERT below fail. It points to a
    // command of this iteration's `root`, so it must be used before the iteration ends.
    const commons::Command* shown = nullptr;
    try {
      parse(root, args);
    } catch (const commons::PrintHelp& help) {
      shown = help.command;
    }
    ASSERT_NE(shown, nullptr) << args.back();
    // A single word such as `-hv` is addressed to the program itself; otherwise the first word
    // names the subcommand whose help is expected.
    EXPECT_EQ(shown->name(), args.size() == 1 ? "vyl" : args.front()) << args.back();
  }
  // An equals sign counts as giving a value even with nothing after it, as the next check shows
  // with `--help=`.
  EXPECT_EQ(usageError({"--help=x"}), "option --help does not take a value");
  EXPECT_EQ(usageError({"eval", "--help=", "m.vyl"}), "option --help does not take a value");
  // A letter that names nothing before the help letter is still an unknown option.
  EXPECT_TRUE(usageError({"format", "-qh"}).starts_with("no such option -qh")) << usageError({"format", "-qh"});
}

TEST(CommandLineTest, HelpShowsCodeBlocksWithTheirIndentation) {
  // A fence at the margin and one indented with its lines (as `project resolve` writes its help).
  commons::Command atMargin("tool", "Usage:\n\n```\ntool {\n    x = 1\n}\n```");
  // The block is moved right by two spaces and keeps its inner layout: `x = 1`, four spaces deep
  // in the source, ends up six deep.
  EXPECT_NE(commons::CommandLine::formatHelp(atMargin).find("\n  tool {\n      x = 1\n  }\n"), std::string::npos)
      << commons::CommandLine::formatHelp(atMargin);
  // Here the fence is itself indented by two. That indentation is taken off before the block's own
  // two spaces are added, so `a {` appears at two spaces, not four, and `b` at four.
  commons::Command indented("tool", "  Usage:\n\n  ```\n  a {\n    b\n  }\n  ```\n  ");
  EXPECT_NE(commons::CommandLine::formatHelp(indented).find("\n  a {\n    b\n  }\n"), std::string::npos)
      << commons::CommandLine::formatHelp(indented);
}

TEST(CommandLineTest, HelpShowsEachListItemOnALineOfItsOwn) {
  commons::Command tool("tool", "Modes:\n* fast\n+ slow\n\nSteps:\n1. first\n2) second\n- last");
  // Covers the markers `*`, `+`, `-`, `1.` and `2)`. Without the item rule these lines would be
  // joined into one paragraph, as the prose below is.
  EXPECT_NE(commons::CommandLine::formatHelp(tool).find("  Modes:\n  * fast\n  + slow\n\n  Steps:\n  1. first\n"
                                                         "  2) second\n  - last\n"),
            std::string::npos)
      << commons::CommandLine::formatHelp(tool);
  // A number or a star that starts no item stays in its paragraph.
  commons::Command prose("tool", "Version\n1.5 and\n*not* a list");
  // In `1.5` and `*not*` no space follows the would-be marker, so the three source lines flow
  // together into one.
  EXPECT_NE(commons::CommandLine::formatHelp(prose).find("  Version 1.5 and *not* a list\n"), std::string::npos)
      << commons::CommandLine::formatHelp(prose);
}

// A term that reaches the text's column puts the text on the lines after it, for options,
// arguments and commands alike, so that no line runs past the wrap width.
TEST(CommandLineTest, HelpRowsWithLongTermsStartTheirTextOnTheNextLine) {
  const std::string text = "Says what the item does, at enough length that it wraps onto a second line.";
  // The text column is 30. The first line holds 46 characters of text and so ends at 76; adding "
  // it" would make 79, past the limit of 78 checked below.
  const std::string wrapped =
      "\n                              Says what the item does, at enough length that"
      "\n                              it wraps onto a second line.\n";
  commons::Command tool("tool", "");
  commons::Option option;
  option.names = {"--an-option-with-a-long-name"};
  option.metavar = "value";
  option.help = text;
  tool.addOption(std::move(option));
  commons::Argument argument;
  argument.name = "an-argument-with-a-long-name";
  argument.help = text;
  tool.addArgument(std::move(argument));
  tool.addSubcommand(std::make_unique<commons::Command>("a-subcommand-with-a-long-name", text));
  std::string help = commons::CommandLine::formatHelp(tool);
  // One term of each kind, in the form the help prints it: an option with its value, an argument
  // in angle brackets and a bare command name. Adding `wrapped`, which starts with a line break,
  // requires that nothing follows the term on its own line.
  for (const char* term : {"  --an-option-with-a-long-name=<value>", "  <an-argument-with-a-long-name>",
                           "  a-subcommand-with-a-long-name"}) {
    EXPECT_NE(help.find(term + wrapped), std::string::npos) << term << "\n" << help;
  }
  std::istringstream lines(help);
  // Checks the whole help text, including the usage line and headings, not just the three rows.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 78u) << line;
}

TEST(CommandLineTest, LastPowerAssertionFlagWinsAndTestModeIsHidden) {
  commands::RootCommand root;
  // The two power assertion flags contradict each other on purpose. They are not refused as a
  // repeated option; the later one decides.
  auto& eval = parseEval(root, {"--power-assertions", "--no-power-assertions", "--test-mode", "m.vyl"});
  EXPECT_FALSE(eval.powerAssertionsEnabled);
  EXPECT_TRUE(eval.testMode);
  std::string help = commons::CommandLine::formatHelp(eval);
  // Hidden concerns the help alone: the same flag was accepted by the parse above.
  EXPECT_EQ(help.find("--test-mode"), std::string::npos);
  EXPECT_NE(help.find("For more information, visit "), std::string::npos);
}

TEST(CommandLineTest, ArgumentFilesOnlyAtTheTopLevel) {
  TempDir dir;
  // Exercises the file syntax: quotes keep `a b` together as one word, the `#` line is skipped,
  // and a line break separates words just as a space does.
  dir.write("args", "eval -x 'a b'\n# a comment\nm.vyl\n");
  commands::RootCommand root;
  // The words of the file take the place of the `@` word, so the file can supply the subcommand as
  // well as its options.
  auto path = parse(root, {"@" + (dir.path() / "args").string()});
  auto& eval = dynamic_cast<commands::EvalCommand&>(*path.back());
  EXPECT_EQ(eval.expression, "a b");
  ASSERT_EQ(eval.modules.size(), 1u);
  // After `eval` the word is a module in dependency notation, not a file.
  commands::RootCommand root2;
  auto& eval2 = parseEval(root2, {"@dep/mod.vyl"});
  EXPECT_EQ(eval2.modules.at(0).toString(), "@dep/mod.vyl");
  // A quote left open is an error, not a word that runs to the end of the file.
  dir.write("open", "eval 'm.vyl\n");
  EXPECT_EQ(usageError({"@" + (dir.path() / "open").string()}),
            "argument file " + (dir.path() / "open").string() + ": a quote (') is never closed");
  // A directory is no argument file, not even an empty one.
  EXPECT_EQ(usageError({"@" + dir.path().string()}),
            "argument file " + dir.path().string() + " cannot be read: Is a directory");
  // An `@` word after `format` is still read as an argument file, unlike the one after `eval`
  // above. The treatment therefore depends on the subcommand, not just on the position.
  EXPECT_EQ(usageError({"format", "@" + dir.path().string()}),
            "argument file " + dir.path().string() + " cannot be read: Is a directory");
}

TEST(CommandLineTest, ArgumentFilesThatIncludeThemselvesAreUsageErrors) {
  TempDir dir;
  std::string self = (dir.path() / "self").string();
  dir.write("self", "@" + self + "\n");
  std::string a = (dir.path() / "a").string(), b = (dir.path() / "b").string();
  // A cycle through two files: `a` names `b`, and `b` names `a` again. The error expected below
  // names `a`, the file that is reached a second time.
  dir.write("a", "@" + b + "\n");
  dir.write("b", "@" + a + "\n");
  std::string x = (dir.path() / "x").string();
  dir.write("x", "m.vyl\n");
  EXPECT_EQ(usageError({"@" + self}), "argument file " + self + " includes itself");
  EXPECT_EQ(usageError({"@" + a}), "argument file " + a + " includes itself");
  EXPECT_EQ(usageError({"format", "@" + self}), "argument file " + self + " includes itself");
  // One file named twice side by side is no cycle.
  EXPECT_EQ(usageError({"format", "@" + x, "@" + x}), "(no error)");
}

TEST(CommandLineTest, ProgramEntry) {
  TempDir dir;
  // The unknown option comes after the version flag and is not reported, since the program has
  // already printed its version and ended with 0.
  ProcessResult version = runVyl({"--version", "--bogus"}, dir.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("Vyl 0.32.2 (")) << version.out;
  // The version flag acts as soon as it is met, also among short flags written together.
  for (const char* joined : {"-vx", "-vh"}) {
    // In `-vh` the version flag comes before the help letter, so the version is printed and not
    // the help.
    ProcessResult r = runVyl({joined}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << joined << "\n" << r.err;
    EXPECT_TRUE(r.out.starts_with("Vyl 0.32.2 (")) << joined << "\n" << r.out;
  }
  // The version flag takes no value either: given one, it is refused, not obeyed.
  ProcessResult valued = runVyl({"--version=1"}, dir.path());
  EXPECT_EQ(valued.exitCode, 1);
  // Standard output must stay empty: the refusal goes to standard error and no version is printed
  // beside it.
  EXPECT_EQ(valued.out, "");
  EXPECT_NE(valued.err.find("Error: option --version does not take a value"), std::string::npos) << valued.err;
  // Running the program without arguments shows the help and counts as success, not as a usage
  // error.
  ProcessResult help = runVyl({}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("eval"), std::string::npos);
  ProcessResult usage = runVyl({"eval", "-o", "a", "-o", "b", "m.vyl"}, dir.path());
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_NE(usage.err.find("Error: Invalid value for \"--output-path\": Option cannot be repeated"), std::string::npos)
      << usage.err;
  // A mistake by the user must not end in the handler for unexpected exceptions, whose text asks
  // for a bug report.
  EXPECT_EQ(usage.err.find("bug report"), std::string::npos);
}

// What the exit policy makes of each way a command can end.
TEST(CommandLineTest, ExitPolicy) {
  struct Case {
    // Stands in for a command's work: it returns an exit code or throws, and cliMain turns either
    // into the code and the output.
    std::function<int()> block;
    int code;
    std::string out, err;
  };
  // A CliTestException keeps its code and prints nothing. A CliException prints its message, to
  // standard output for code 0 and to standard error for code 1. A line break is added unless the
  // text already ends in one, where a closing colour sequence after the break is ignored; an empty
  // message therefore prints one line break.
  const Case cases[] = {
      {[] { return 0; }, 0, "", ""},
      {[]() -> int { throw commons::CliTestException("tests failed", 1); }, 1, "", ""},
      {[]() -> int { throw commons::CliTestException("examples written", 10); }, 10, "", ""},
      {[]() -> int { throw commons::CliTestException("not formatted", 11); }, 11, "", ""},
      {[]() -> int { throw commons::CliException("informative", 0); }, 0, "informative\n", ""},
      {[]() -> int { throw commons::CliException("report\n", 1); }, 1, "", "report\n"},
      // A coloured report closes its colour after its last line break, which still ends it.
      {[]() -> int { throw commons::CliException("\x1b[2mat x (m.vyl)\n\x1b[0m", 1); }, 1, "",
       "\x1b[2mat x (m.vyl)\n\x1b[0m"},
      {[]() -> int { throw commons::CliException("\x1b[33mhint\x1b[0m", 1); }, 1, "", "\x1b[33mhint\x1b[0m\n"},
      {[]() -> int { throw commons::CliException("", 1); }, 1, "", "\n"},
  };
  for (const Case& c : cases) {
    // Capturing starts right before the call, and both streams are read back before the
    // expectations run, so that GoogleTest's own failure messages are not captured too. Reading a
    // stream back also ends its capture, which the next iteration needs in order to start again.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = cliMain(c.block);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
  testing::internal::CaptureStderr();
  // An exception that is not one of the command line's own types gets code 1 and the bug report
  // text. Kept out of the table because the output is checked by its start and by the exception's
  // message, not as a whole.
  int code = cliMain([]() -> int { throw std::logic_error("broken invariant"); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(err.starts_with("An unexpected error has occurred. Would you mind filing a bug report?\n\n")) << err;
  EXPECT_NE(err.find("broken invariant"), std::string::npos) << err;
}

TEST(CommandLineTest, HelpOfEveryCommandAndUsageErrorsOfTheProgram) {
  TempDir dir;
  ProcessResult top = runVyl({"--help"}, dir.path());
  EXPECT_EQ(top.exitCode, 0);
  // The spaces are part of the check: the description starts at column 30, so `eval`, indented by
  // two, is followed by 24 spaces and `shell-completion` by 12.
  for (const char* line : {"  eval                        Render vyl module(s)\n",
                           "  shell-completion            Generate a completion script for the given shell\n",
                           "For more information, visit https://vyl-lang.org/docs/0.32.2/vyl-cli/index.html#usage\n"})
    EXPECT_NE(top.out.find(line), std::string::npos) << line << top.out;
  const std::vector<std::vector<std::string>> commands = {
      {"eval"}, {"repl"}, {"server"}, {"test"}, {"project", "resolve"}, {"project", "package"},
      {"download-package"}, {"analyze", "imports"}, {"format"}, {"shell-completion"}};
  // Copies each command, because `--help` is appended to it below.
  for (std::vector<std::string> command : commands) {
    // Joins the words of a nested command, so `project` and `resolve` must show up in the usage
    // line as `project resolve`.
    std::string name = command[0] + (command.size() > 1 ? " " + command[1] : "");
    command.push_back("--help");
    ProcessResult help = runVyl(command, dir.path());
    EXPECT_EQ(help.exitCode, 0) << name;
    EXPECT_TRUE(help.out.starts_with("Usage: vyl " + name + " [<options>]")) << help.out;
    // Requested help belongs on standard output, so nothing may appear on the error stream.
    EXPECT_TRUE(help.err.empty()) << help.err;
  }
  ProcessResult evalHelp = runVyl({"eval", "-h"}, dir.path());
  EXPECT_NE(evalHelp.out.find("-x, --expression=<expression>"), std::string::npos) << evalHelp.out;
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // `-5` is taken as the value of `--timeout`, not as an unknown option, and is then refused for
  // its sign. The twenty nines exceed the largest 64-bit integer, 9223372036854775807, and are
  // reported as no valid integer instead of being cut to fit.
  const Case cases[] = {
      {{"bogus"}, "Error: no such subcommand bogus."},
      {{"eval", "--bogus", "m.vyl"}, "Error: no such option --bogus"},
      {{"eval", "--timeout", "-5", "m.vyl"},
       "Error: Invalid value for \"--timeout\": -5 is not a valid time-out: it must not be negative"},
      {{"eval", "--timeout", "99999999999999999999", "m.vyl"},
       "Error: Invalid value for \"--timeout\": 99999999999999999999 is not a valid integer"},
  };
  for (const Case& c : cases) {
    ProcessResult r = runVyl(c.args, dir.path());
    EXPECT_EQ(r.exitCode, 1) << c.error;
    // Searches within the output instead of comparing all of it, so other text may stand around
    // the error.
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("bug report"), std::string::npos) << r.err;
  }
}

}  // namespace vyl::cli::test
