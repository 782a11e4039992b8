// `vyl run` end to end: command modules under tests/fixtures/command, their options, subcommands, help, errors and output files.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_process.h"

namespace vyl::cli::test {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(VYL_SOURCE_DIR) / "tests" / "fixtures" / "command";

ProcessResult run(std::vector<std::string> args, const fs::path& cwd = kFixtures) {
  args.insert(args.begin(), {"run", "--color", "never"});
  return runVyl(args, cwd);
}

struct Case {
  std::vector<std::string> args;
  int exitCode;
  std::string out;  // exact standard output
  std::string err;  // a piece of standard error
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += " " + a;
    ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << label << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << label << "\n" << r.err;
  }
}

TEST(RunCommandTest, ValuesConvertByTheirDeclaredTypes) {
  check({
      {{"values.vyl", "--sum", "1"},
       0,
       "name=World count=1 small=null ratio=null amount=null\n"
       "yes=null initial=null mode=auto tags=List()\n"
       "unique=Set() limits=Map() pair=null wait=null\n"
       "config=null sum=1 fresh=true verbose=0 files=List()\n",
       ""},
      {{"values.vyl", "-n", "Ann", "--count", "+12", "--small", "-128", "--ratio", " 2.5 ", "--amount", "1e3", "--yes",
        "On", "--initial", "x", "--mode", "slow", "--tags", "a", "--tags", "b", "--tags", "a", "--unique", "a",
        "--unique", "b", "--unique", "a", "--limits", "A=1", "--limits", "B=x=2", "--limits", "A=3", "--pair",
        "k=65535", "--wait", "5", "--config", "_config.vyl", "--sum", "1", "--sum", "2", "--fresh", "--no-fresh",
        "-v", "-v", "-v", "x", "--", "-z"},
       1,
       "",
       "Invalid value for \"--limits\": x=2 is not a valid int"},
      {{"values.vyl", "-n", "Ann", "--count", "+12", "--small", "-128", "--ratio", " 2.5 ", "--amount", "1e3", "--yes",
        "On", "--initial", "x", "--mode", "slow", "--tags", "a", "--tags", "b", "--tags", "a", "--unique", "a",
        "--unique", "b", "--unique", "a", "--limits", "A=1", "--limits", "B=2", "--limits", "A=3", "--pair", "k=65535",
        "--wait", "5", "--config", "_config.vyl", "--sum", "1", "--sum", "2", "--fresh", "--no-fresh", "-v", "-v", "-v",
        "x", "--", "-z"},
       0,
       "name=Ann count=12 small=-128 ratio=2.5 amount=1000.0\n"
       "yes=true initial=x mode=slow tags=List(\"a\", \"b\", \"a\")\n"
       "unique=Set(\"a\", \"b\") limits=Map(\"A\", 3, \"B\", 2) pair=Pair(\"k\", 65535) wait=5.s\n"
       "config=hi from config sum=3 fresh=false verbose=3 files=List(\"x\", \"-z\")\n",
       ""},
      {{"values.vyl", "--sum", "1", "--amount", "9223372036854775808", "--ratio", "0x1.8p1"},
       0,
       "name=World count=1 small=null ratio=3.0 amount=9.223372036854776E18\n"
       "yes=null initial=null mode=auto tags=List()\n"
       "unique=Set() limits=Map() pair=null wait=null\n"
       "config=null sum=1 fresh=true verbose=0 files=List()\n",
       ""},
  });
}

// Short names written together: flags, counted each time, the last letter possibly one that
// takes a value from the rest of the word or from the next word.
TEST(RunCommandTest, ShortNamesWrittenTogether) {
  const std::string values = "yes=null initial=null mode=auto tags=List()\nunique=Set() limits=Map() pair=null wait=null\n";
  check({
      {{"values.vyl", "--sum", "1", "-vvv", "-vcnAnn", "-vn", "Bo", "x"},
       0,
       "name=Bo count=1 small=null ratio=null amount=null\n" + values +
           "config=null sum=1 fresh=true verbose=5 files=List(\"x\")\n",
       ""},
      {{"values.vyl", "--sum", "1", "-vx"}, 1, "", "Error: no such option -x"},
      {{"values.vyl", "--sum", "1", "-vn"}, 1, "", "Error: option -n requires a value"},
  });
  ProcessResult help = run({"values.vyl", "-vh"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("Usage: ")) << help.out;
}

// A short name is any character of one UTF-16 unit, so it may take several bytes of a word.
TEST(RunCommandTest, ShortNamesBeyondAscii) {
  check({
      {{"short_names.vyl", "-\u00f6", "3"}, 0, "size=3 verbose=0 yes=null\n", ""},
      {{"short_names.vyl", "-\u00f63"}, 0, "size=3 verbose=0 yes=null\n", ""},
      {{"short_names.vyl", "-\u00e9\u00e9", "-\u4e2d"}, 0, "size=null verbose=2 yes=true\n", ""},
      {{"short_names.vyl", "-\u00e9\u4e2d\u00f6\u00e9"}, 0, "size=\u00e9 verbose=1 yes=true\n", ""},
      {{"short_names.vyl", "-\u00e9x"}, 1, "", "Error: no such option -x"},
      {{"short_names.vyl", "-\u00e9\u00fc"}, 1, "", "Error: no such option -\u00fc"},
  });
  // Help is laid out by the columns a text takes, not by its bytes: a wide character takes two.
  ProcessResult help = run({"short_names.vyl", "--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  for (const char* row :
       {"\n  -\u00f6, --size=<text>           Gr\u00f6\u00dfe.\n",
        "\n  -\u4e2d, --yes / --no-yes       \u041f\u043e\u0434\u0442\u0432\u0435\u0440\u0434\u0438\u0442\u044c "
        "\u0432\u0441\u0435 \u0432\u043e\u043f\u0440\u043e\u0441\u044b \u0437\u0430\u0440\u0430\u043d\u0435\u0435, "
        "\u043d\u0435 \u0441\u043f\u0440\u0430\u0448\u0438\u0432\u0430\u044f\n                              "
        "\u043f\u043e\u043b\u044c\u0437\u043e\u0432\u0430\u0442\u0435\u043b\u044f",
        "\n  --\u5e45=<int>                  \u5e45\n"}) {
    EXPECT_NE(help.out.find(row), std::string::npos) << row << "\n" << help.out;
  }
}

TEST(RunCommandTest, NumbersFollowTheirSyntax) {
  struct Number {
    std::string arg;
    std::string shown;  // in the first line of the output
  };
  for (const Number& n : std::vector<Number>{{"--amount=3", "amount=3\n"},
                                             {"--amount=3.0", "amount=3.0\n"},
                                             {"--amount= 12", "amount=12.0\n"},
                                             {"--ratio=3", "ratio=3.0 "},
                                             {"--ratio=NaN", "ratio=NaN "},
                                             {"--ratio=-Infinity", "ratio=-Infinity "},
                                             {"--ratio=1e400", "ratio=Infinity "},
                                             {"--ratio=.5", "ratio=0.5 "},
                                             {"--ratio=1d", "ratio=1.0 "},
                                             {"--count=-9223372036854775808", "count=-9223372036854775808 "},
                                             {"--count=\u0661\u0662", "count=12 "}}) {
    ProcessResult r = run({"values.vyl", "--sum", "1", n.arg});
    EXPECT_EQ(r.exitCode, 0) << n.arg << "\n" << r.err;
    EXPECT_NE(r.out.substr(0, r.out.find('\n') + 1).find(n.shown), std::string::npos) << n.arg << "\n" << r.out;
  }
}

TEST(RunCommandTest, RefusedValuesAreUsageErrorsOfTheirOption) {
  check({
      {{"values.vyl", "--sum", "1", "--count", "1_000"}, 1, "", "Invalid value for \"--count\": 1_000 is not a valid int"},
      {{"values.vyl", "--sum", "1", "--count", "9223372036854775808"},
       1,
       "",
       "9223372036854775808 is not a valid int"},
      {{"values.vyl", "--sum", "1", "--count", " 12"}, 1, "", "Invalid value for \"--count\":  12 is not a valid int"},
      {{"values.vyl", "--sum", "1", "--count", "0x10"}, 1, "", "0x10 is not a valid int"},
      {{"values.vyl", "--sum", "1", "--ratio", "1_0"}, 1, "", "1_0 is not a valid float"},
      {{"values.vyl", "--sum", "1", "--small", "128"}, 1, "", "128 is not a valid int8"},
      {{"values.vyl", "--sum", "1", "--initial", ""}, 1, "", "Invalid value for \"--initial\":  is not a valid char"},
      {{"values.vyl", "--sum", "1", "--yes", "maybe"}, 1, "", "maybe is not a valid boolean"},
      {{"values.vyl", "--sum", "1", "--initial", "xy"}, 1, "", "xy is not a valid char"},
      {{"values.vyl", "--sum", "1", "--amount", "abc"}, 1, "", "abc is not a valid number"},
      {{"values.vyl", "--sum", "1", "--mode", "FAST"}, 1, "", "invalid choice: FAST. (choose from auto, fast, slow)"},
      {{"values.vyl", "--sum", "1", "--limits", "A"}, 1, "", "A is not a valid key=value pair"},
      {{"empty_choice.vyl", "--suffix", ""}, 0, "suffix=[]\n", ""},
      {{"empty_choice.vyl", "--suffix", "-beta"},
       1,
       "",
       "Invalid value for \"--suffix\": invalid choice: -beta. (choose from , -dev, -rc)"},
      {{"choice_order.vyl", "--script", "\U0001F600"}, 0, "script=\U0001F600\n", ""},
      {{"choice_order.vyl", "--script", "a"},
       1,
       "",
       "Invalid value for \"--script\": invalid choice: a. (choose from A, z, \u00e9, \U0001F600, \uE000)\n"},
      {{"values.vyl", "--sum", "1", "--pair", "k=65536"}, 1, "", "65536 is not a valid uint16"},
      {{"required.vyl", "--each", "e"}, 1, "", "Error: missing option --target"},
      {{"required.vyl", "--target", "t", "--each", "e", "--each", "f"}, 0, "t List(\"e\", \"f\")\n", ""},
      {{"required.vyl", "--target", "t", "--each", "e", "--single", "other"},
       1,
       "",
       "Invalid value for \"--single\": invalid choice: other. (choose from only)"},
      {{"required.vyl", "--target", "t"}, 1, "", "Invalid value for \"--each\": \n–– Vyl Error ––\nno --each given"},
      // Positional words go to the arguments in order; the one reported missing is the first
      // that got no word.
      {{"arguments.vyl"}, 1, "", "Error: missing argument FIRST\n"},
      {{"arguments.vyl", "a"}, 1, "", "Error: missing argument LAST\n"},
      {{"arguments.vyl", "a", "b"}, 1, "", "Invalid value for \"last\": b is not a valid int"},
      {{"arguments.vyl", "a", "1"}, 0, "a List() 1\n", ""},
      // A repeated argument that keeps one word and got none is missing as any argument is.
      {{"last_word.vyl", "a", "b"}, 0, "b\n", ""},
      {{"last_word.vyl"}, 1, "", "Error: missing argument WORD\n"},
      {{"arguments.vyl", "a", "b", "c", "4"}, 0, "a List(\"b\", \"c\") 4\n", ""},
      {{"values.vyl", "--sum", "1", "--verbose=2"}, 1, "", "option --verbose does not take a value"},
      {{"values.vyl", "--sum", "1", "--nope"}, 1, "", "no such option --nope"},
      // A `convert` that gives the mapping combiner no pair is refused, not a crash.
      {{"pairs.vyl", "--labels", "a"},
       1,
       "",
       "Invalid value for \"--labels\": the Mapping option's `convert` must return a `Pair`, but returned \"a\""},
      // A user `convert` that fails: its error report, on a line of its own.
      {{"values.vyl", "--sum", "1", "--wait", "soon"}, 1, "", "Invalid value for \"--wait\": \n–– Vyl Error ––"},
  });
}

// A message that quotes U+0000 reaches the user whole: the refusal of a user function, with the
// rest of its error report, and the path-spec error of an output file.
TEST(RunCommandTest, MessagesHoldingNulAreShownWhole) {
  const std::string nul(1, '\0');
  ProcessResult each = run({"nul.vyl", "--each", "x"});
  EXPECT_EQ(each.exitCode, 1);
  EXPECT_NE(each.err.find("Invalid value for \"--each\": \n–– Vyl Error ––\neach " + nul + " refused\n"),
            std::string::npos)
      << each.err;
  EXPECT_NE(each.err.find("at nul#Options.each"), std::string::npos) << each.err;
  ProcessResult all = run({"nul.vyl", "--all", "x"});
  EXPECT_EQ(all.exitCode, 1);
  EXPECT_NE(all.err.find("Invalid value for \"--all\": \n–– Vyl Error ––\nall " + nul + " refused\n"),
            std::string::npos)
      << all.err;
  TempDir dir;
  ProcessResult file = runVyl({"run", (kFixtures / "nul.vyl").string(), "--file"}, dir.path());
  EXPECT_EQ(file.exitCode, 1);
  EXPECT_EQ(file.out, "done\n");
  EXPECT_EQ(file.err, "Path spec `a" + nul + "b` contains illegal character `" + nul + "`.\n");
}

TEST(RunCommandTest, ImportValuesLoadModulesOneLevelDeep) {
  std::string conf = "file:" + kFixtures.string() + "/conf/";
  check({
      {{"imports.vyl", "--all", "conf/*.vyl", "--each", "conf/a.vyl", "--each", "conf/b.vyl", "--pair", "conf/c.vyl",
        "--nested", "conf/a.vyl"},
       0,
       "Map(\"" + conf + "a.vyl\", \"a\", \"" + conf + "b.vyl\", \"b\", \"" + conf + "c.vyl\", \"c\")\n"
       "List(\"a\", \"b\")\nconf/c.vyl c\nvyl.Command#Import\n",
       ""},
      {{"imports.vyl", "--each", "bad uri:x"},
       1,
       "",
       "Invalid value for \"--each\": \n–– Vyl Error ––\nModule URI `bad uri:x` has invalid syntax."},
      {{"imports.vyl", "--all", "vyl:*"},
       1,
       "",
       "Cannot expand glob pattern `vyl:*` because scheme `vyl` is not globbable."},
  });
}

// Relative values resolve inside the working directory, also while it does not exist.
TEST(RunCommandTest, ImportValuesResolveInsideAMissingWorkingDirectory) {
  ProcessResult r = run({"-w", (kFixtures / "conf" / "missing").string(), (kFixtures / "imports.vyl").string(), "--all",
                         "../*.vyl", "--each", "../a.vyl", "--each", "../b.vyl", "--pair", "../c.vyl", "--nested",
                         "../a.vyl"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("List(\"a\", \"b\")\n../c.vyl c\n"), std::string::npos) << r.out;
}

TEST(RunCommandTest, SubcommandsSeeTheirParentAndRoot) {
  check({
      {{"tool.vyl", "deploy", "api"}, 0, "deploy api x1 to prod root=true\n", ""},
      {{"tool.vyl", "--env", "test", "deploy", "api", "--replicas", "3"}, 0, "deploy api x3 to test root=true\n", ""},
      {{"tool.vyl", "deploy", "api", "check", "--strict"}, 0, "check strict=true service=api env=prod\n", ""},
      {{"tool.vyl", "deploy", "api", "check", "--strict", "--no-strict"}, 0, "check strict=false service=api env=prod\n", ""},
      {{"tool.vyl", "deploy", "api", "check"}, 0, "check strict=null service=api env=prod\n", ""},
      {{"tool.vyl", "status"}, 0, "status\n", ""},
      {{"tool.vyl", "deploy"}, 1, "", "Error: missing argument SERVICE"},
      {{"tool.vyl", "deploy", "api", "--replicas", "256"}, 1, "", "256 is not a valid uint8"},
      {{"tool.vyl", "deploy", "api", "--env", "dev"}, 1, "", "Usage: file://"},
      {{"tool.vyl", "--version"}, 1, "", "no such option --version"},
      // Each command's values are converted before the next command's part of the line is
      // checked, so the root's refused value is the error told, not the subcommand's.
      {{"tool.vyl", "--env", "staging", "deploy", "--bogus"},
       1,
       "",
       "Error: Invalid value for \"--env\": invalid choice: staging. (choose from dev, prod, test)"},
      {{"tool.vyl", "--env", "staging", "deploy"}, 1, "", "Error: Invalid value for \"--env\""},
      {{"tool.vyl", "--env", "staging", "deploy", "api", "check", "x"}, 1, "", "Error: Invalid value for \"--env\""},
      {{"tool.vyl", "deploy", "--bogus"}, 1, "", "Error: no such option --bogus"},
  });
}

TEST(RunCommandTest, HelpOfEachCommand) {
  ProcessResult root = run({"tool.vyl", "--help"});
  EXPECT_EQ(root.exitCode, 0);
  EXPECT_EQ(root.out.rfind("Usage: file://" + kFixtures.string() + "/tool.vyl [<options>] <command> [<args>]...", 0), 0u)
      << root.out;
  EXPECT_NE(root.out.find("--env=<[dev, prod, test]>   The environment. (default: prod)"), std::string::npos);
  EXPECT_NE(root.out.find("  deploy                      Deploys the service."), std::string::npos);
  EXPECT_EQ(root.out.find("status"), std::string::npos) << "a hidden command stays out of the help";
  EXPECT_NE(root.out.find("shell-completion"), std::string::npos);

  // `run`'s own help flag given with a module asks the module's command line.
  ProcessResult own = runVyl({"run", "-h", "tool.vyl"}, kFixtures);
  EXPECT_EQ(own.exitCode, 0);
  EXPECT_EQ(own.out, root.out);
  // Also when the words for the module end its options with "--": the help request is not one of
  // the positional words after it, so the command neither runs nor writes a file named "--help".
  TempDir dir;
  ProcessResult ended = runVyl({"run", "-h", (kFixtures / "files.vyl").string(), "--", "a.txt"}, dir.path());
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_TRUE(ended.out.starts_with("Usage: file://")) << ended.out;
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // A subcommand named after the "--" is still the one whose help is asked for.
  ProcessResult subAfterEnd = runVyl({"run", "-h", "tool.vyl", "--", "deploy"}, kFixtures);
  EXPECT_EQ(subAfterEnd.exitCode, 0) << subAfterEnd.err;
  EXPECT_TRUE(subAfterEnd.out.starts_with("Usage: file://" + kFixtures.string() + "/tool.vyl deploy [<options>]"))
      << subAfterEnd.out;

  ProcessResult sub = run({"tool.vyl", "deploy", "api", "check", "--help"});
  EXPECT_EQ(sub.exitCode, 0);
  EXPECT_NE(sub.out.find("tool.vyl deploy check [<options>]"), std::string::npos) << sub.out;
  EXPECT_NE(sub.out.find("--strict / --no-strict"), std::string::npos);

  // Help is answered before a usage error that comes earlier on the line.
  ProcessResult first = run({"tool.vyl", "--bogus", "--help"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, root.out);
  // It is the help of the command whose name it follows, also when the error comes before that
  // name or is the parent's missing argument; a word that is an option's value names no command.
  const std::string deployUsage = "Usage: file://" + kFixtures.string() + "/tool.vyl deploy [<options>]";
  const std::string checkUsage = "Usage: file://" + kFixtures.string() + "/tool.vyl deploy check [<options>]";
  for (const auto& [args, usage] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"tool.vyl", "--bogus", "deploy", "--help"}, deployUsage},
           {{"tool.vyl", "deploy", "--bogus", "api", "check", "-h"}, checkUsage},
           {{"tool.vyl", "deploy", "check", "--help"}, checkUsage},
           {{"tool.vyl", "--bogus", "--env", "deploy", "--help"}, root.out.substr(0, root.out.find('\n'))}}) {
    ProcessResult r = run(args);
    std::string label;
    for (const std::string& a : args) label += " " + a;
    EXPECT_EQ(r.exitCode, 0) << label << "\n" << r.err;
    EXPECT_TRUE(r.out.starts_with(usage)) << label << "\n" << r.out;
  }
  // So is a help letter among short flags written together, as it is without the error.
  for (const char* joined : {"-vh", "-hv"}) {
    ProcessResult r = run({"values.vyl", "--bogus", joined});
    EXPECT_EQ(r.exitCode, 0) << joined << "\n" << r.err;
    EXPECT_TRUE(r.out.starts_with("Usage: ")) << joined << "\n" << r.out;
  }

  // A command that does nothing by itself shows its help as an error.
  ProcessResult noOp = run({"tool.vyl"});
  EXPECT_EQ(noOp.exitCode, 1);
  EXPECT_EQ(noOp.out, "");
  EXPECT_NE(noOp.err.find("Commands:"), std::string::npos) << noOp.err;

  // "--" before the module ends `run`'s options: the module and its words follow.
  ProcessResult afterEnd = runVyl({"run", "--", "tool.vyl", "--help"}, kFixtures);
  EXPECT_EQ(afterEnd.exitCode, 0) << afterEnd.err;
  EXPECT_EQ(afterEnd.out, root.out);

  // A help text that ends in a code block still shows the default and the required mark, after it.
  ProcessResult fenced = run({"fenced_help.vyl", "-h"});
  EXPECT_NE(fenced.out.find("                              --level 3\n\n                              (default: 1)\n"),
            std::string::npos)
      << fenced.out;
  EXPECT_NE(fenced.out.find("                              --target prod\n\n                              (required)\n"),
            std::string::npos)
      << fenced.out;

  // A command whose only subcommand is hidden lists no commands: no heading without rows. The
  // hidden one still runs.
  ProcessResult ops = run({"ops_tool.vyl", "ops", "--help"});
  EXPECT_EQ(ops.exitCode, 0) << ops.err;
  EXPECT_TRUE(ops.out.starts_with("Usage: file://" + kFixtures.string() + "/ops_tool.vyl ops [<options>]")) << ops.out;
  EXPECT_EQ(ops.out.find("Commands:"), std::string::npos) << ops.out;
  EXPECT_EQ(run({"ops_tool.vyl", "ops", "status"}).out, "status\n");

  // The empty literal keeps its place and its separator among the choices.
  ProcessResult choices = run({"empty_choice.vyl", "-h"});
  EXPECT_NE(choices.out.find("  --suffix=<[, -dev, -rc]>    (required)\n"), std::string::npos) << choices.out;
  ProcessResult ordered = run({"choice_order.vyl", "-h"});
  EXPECT_NE(ordered.out.find("  --script=<[A, z, \u00e9, \U0001F600, \uE000]>\n"), std::string::npos) << ordered.out;

  ProcessResult values = run({"values.vyl", "-h"});
  EXPECT_EQ(values.exitCode, 0);
  for (const char* row : {"-n, --name=<text>           Whom to greet. (default: World)", "--sum=<int>                 (required)",
                          "--limits=<text=int>", "-c, --fresh / --no-fresh", "-v, --verbose"}) {
    EXPECT_NE(values.out.find(row), std::string::npos) << row << "\n" << values.out;
  }
}

TEST(RunCommandTest, ShellCompletionAppliesNothing) {
  ProcessResult r = run({"tool.vyl", "shell-completion", "bash"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("complete -F"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("deploy"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(RunCommandTest, CommandDefinitionErrors) {
  check({
      {{"bad_reserved_short.vyl"},
       1,
       "",
       "Flag option `host` short name `h` collides with a reserved flag short name."},
      // "--no-cache" belongs to `run` itself.
      {{"bad_negated.vyl"}, 1, "", "Flag option `cache` name collides with a reserved flag name."},
      // Only the first of two options under one name could ever be given.
      {{"bad_same_short.vyl", "-q", "x"},
       1,
       "",
       "Options `target` and `tries` of command `file://" + kFixtures.string() +
           "/bad_same_short.vyl` have the same name `-q`."},
      {{"bad_same_negated.vyl"}, 1, "", "Options `fresh` and `no-fresh` of command `file://"},
      {{"bad_same_negated.vyl"}, 1, "", "` have the same name `--no-fresh`."},
      {{"bad_both.vyl"}, 1, "", "Found both `@Flag` and `@Argument` annotations for options property `target`."},
      // An annotation of the module's own that extends `BaseFlag` is the module's mistake.
      {{"bad_flag_kind.vyl"},
       1,
       "",
       "Options property `loud` has annotation `@Switch`, which extends `BaseFlag` but is none of `@Flag`, "
       "`@BooleanFlag` and `@CountedFlag`.\n\n7 | loud: Boolean = false"},
      {{"bad_counted.vyl"}, 1, "", "Option `level` with annotation `@CountedFlag` has invalid type `Int`.\nExpected type: `Int`"},
      {{"bad_repeated.vyl"}, 1, "", "More than one repeated option annotated with `@Argument` found: `first` and `second`."},
      {{"bad_type.vyl"},
       1,
       "",
       "Command option property `after` has unsupported type `Duration`."},
      {{"bad_bare.vyl"}, 1, "", "Listing options must provide one type argument."},
      {{"bad_element.vyl"}, 1, "", "Command option property `waits` has unsupported element type `Duration`."},
      {{"bad_abstract.vyl"}, 1, "", "Command options class `bad_abstract#Options` may not be abstract."},
      {{"bad_options_type.vyl"},
       1,
       "",
       "Type annotation `Options?` on `options` property in `vyl:Command` subclass must be a class type."},
      // The options object is an instance of its class, which an external class cannot have.
      {{"bad_external.vyl"},
       1,
       "",
       "Cannot instantiate, or amend an instance of, external class `Duration`.\n\n4 | options: Duration"},
      {{"bad_nullable_argument.vyl"},
       1,
       "",
       "Unexpected nullable type for non-collection `@Argument` property `target`."},
      // A subcommand needs a module of its own to run as.
      {{"bad_instance.vyl"}, 1, "", "A subcommand must be a command module"},
      {{"bad_parent.vyl"}, 1, "", "Commands must not assign or amend property `parent`."},
      {{"bad_conflict.vyl"},
       1,
       "",
       "Command `bad_conflict` has subcommands with conflicting name \"status\"."},
      // Subcommands are parsed as deep as they nest: a command among its own ends in an error.
      {{"bad_self.vyl"}, 1, "", "A stack overflow occurred."},
      {{"bad_amended_self.vyl"}, 1, "", "A stack overflow occurred."},
      {{"_config.vyl"}, 1, "", "–– Vyl Error ––"},
      // A command runs as a `repl:text` module amending the command module.
      {{"--allowed-modules", "file:,vyl:", "status.vyl"},
       1,
       "",
       "Refusing to load module `repl:text` because it does not match any entry in the module allowlist"},
  });
}

TEST(RunCommandTest, OutputFilesAreWrittenUnderTheWorkingDirectory) {
  TempDir dir;
  std::string module = (kFixtures / "files.vyl").string();
  ProcessResult r = runVyl({"run", module, "a.txt", "sub/dir/b.txt"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "written\n");
  EXPECT_EQ(r.err, "a.txt\nsub/dir/b.txt\n");
  EXPECT_EQ(readFile(dir.path() / "sub/dir/b.txt"), "content of sub/dir/b.txt\n");

  ProcessResult same = runVyl({"run", module, "x/../c.txt", "c.txt"}, dir.path());
  EXPECT_EQ(same.exitCode, 1);
  EXPECT_EQ(same.out, "written\n");
  EXPECT_EQ(same.err, "c.txt\nOutput file conflict: `output.files` entries `\"x/../c.txt\"` and `\"c.txt\"` resolve to "
                      "the same file path `" + (dir.path() / "c.txt").string() + "`.\n");

  // A trailing slash names the file before it, and the name shown is that file's.
  ProcessResult slash = runVyl({"run", module, "d.txt/", "sub/e.txt/"}, dir.path());
  EXPECT_EQ(slash.exitCode, 0) << slash.err;
  EXPECT_EQ(slash.err, "d.txt\nsub/e.txt\n");
  EXPECT_EQ(readFile(dir.path() / "sub/e.txt"), "content of sub/e.txt/\n");

  // A name as long as a name may be is written, also over an earlier file of that name; one
  // byte more is the system's refusal.
  const std::string longest(255, 'n');
  for (int time = 0; time < 2; ++time) {
    ProcessResult longName = runVyl({"run", module, longest}, dir.path());
    EXPECT_EQ(longName.exitCode, 0) << longName.err;
    EXPECT_EQ(longName.err, longest + "\n");
    EXPECT_EQ(readFile(dir.path() / longest), "content of " + longest + "\n");
  }
  ProcessResult tooLong = runVyl({"run", module, longest + "n"}, dir.path());
  EXPECT_EQ(tooLong.exitCode, 1);
  EXPECT_EQ(tooLong.err, "Cannot write: File name too long [" + (dir.path() / (longest + "n")).string() + "]\n");

  ProcessResult directory = runVyl({"run", module, "sub"}, dir.path());
  EXPECT_EQ(directory.exitCode, 1);
  EXPECT_NE(directory.err.find("resolves to file path `" + (dir.path() / "sub").string() + "`, which is a directory."),
            std::string::npos)
      << directory.err;

  // Nothing is written outside the working directory, by `..`, an absolute path or a link.
  fs::create_directories(dir.path() / "inner");
  fs::create_directory_symlink(dir.path(), dir.path() / "inner" / "up");
  for (const std::string& spec : {std::string("../escape.txt"), (dir.path() / "escape.txt").string(), std::string("up/escape.txt")}) {
    ProcessResult outside = runVyl({"run", module, spec}, dir.path() / "inner");
    EXPECT_EQ(outside.exitCode, 1) << spec;
    EXPECT_NE(outside.err.find("which is outside output directory"), std::string::npos) << spec << "\n" << outside.err;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));

  // A file in the way of a parent directory: the system's reason, as the other commands give it.
  dir.write("plain.txt", "");
  ProcessResult blocked = runVyl({"run", module, "plain.txt/x.txt"}, dir.path());
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_EQ(blocked.err, "cannot create directories: Not a directory [" + (dir.path() / "plain.txt").string() + "]\n");

  ProcessResult illegal = runVyl({"run", module, "ok.txt", "bad?.txt"}, dir.path());
  EXPECT_EQ(illegal.exitCode, 1);
  EXPECT_EQ(illegal.err, "ok.txt\nPath spec `bad?.txt` contains illegal character `?`.\n");

  // A working directory that is a file matters only when there are files to write.
  TempDir other;
  other.write("plain", "x");
  ProcessResult none = runVyl({"run", "-w", "plain", module}, other.path());
  EXPECT_EQ(none.exitCode, 0) << none.err;
  ProcessResult notDir = runVyl({"run", "-w", "plain", module, "a.txt"}, other.path());
  EXPECT_EQ(notDir.exitCode, 1);
  EXPECT_NE(notDir.err.find("Output path `" + (other.path() / "plain").string() + "` exists and is not a directory."),
            std::string::npos)
      << notDir.err;
}

// The time-out covers the whole command: a conversion, and an output file written after the
// result bytes, each end with the time-out's own message.
TEST(RunCommandTest, TimeOutEndsConversionsAndOutputFiles) {
  TempDir dir;
  std::string module = (kFixtures / "slow.vyl").string();
  ProcessResult conversion = runVyl({"run", "--timeout", "1", module, "--slow", "x"}, dir.path());
  EXPECT_EQ(conversion.exitCode, 1);
  EXPECT_EQ(conversion.out, "");
  EXPECT_EQ(conversion.err, "Evaluation timed out after 1 second(s).\n");
  ProcessResult file = runVyl({"run", "--timeout", "1", module, "a.txt"}, dir.path());
  EXPECT_EQ(file.exitCode, 1);
  EXPECT_EQ(file.out, "written\n");
  EXPECT_EQ(file.err, "Evaluation timed out after 1 second(s).\n");
  EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));
}

}  // namespace
}  // namespace vyl::cli::test
