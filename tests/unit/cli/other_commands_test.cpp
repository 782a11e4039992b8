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

// Parses `args` and returns the innermost command reached, such as `package` for `project
// package`. A command of another type makes the reference cast throw std::bad_cast, which fails
// the test. The result is used after the call while `root` lives on, and parsing fills in its
// commands, so the tests take a fresh root for each parse.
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
  // Naming no module is valid for `test`; the list just stays empty.
  EXPECT_TRUE(test.modules.empty());
  EXPECT_FALSE(test.powerAssertionsEnabled);
  EXPECT_EQ(test.testOptions.cliTestOptions().reporter, commons::TestReporter::MINIMAL);
  // Of two report directories the last one counts, and the repeated `--overwrite` flag is
  // accepted. Other options refuse repetition, as the output path of `analyze imports` does, so
  // this is a property of the single option.
  EXPECT_EQ(test.testOptions.cliTestOptions().junitDir, std::filesystem::path("b"));
  EXPECT_TRUE(test.testOptions.cliTestOptions().overwrite);
  EXPECT_EQ(test.testOptions.cliTestOptions().junitAggregateSuiteName, "vyl-tests");

  commands::RootCommand root2;
  auto& format = parseAs<commands::FormatterCommand>(root2, {"format", "-s", "--diff-name-only", "-"});
  // Version 2 is the default when the option is absent. The lone `-` is taken as a path and not as
  // an option.
  EXPECT_EQ(format.grammarVersion, 2);
  EXPECT_TRUE(format.silent && format.diffNameOnly);
  EXPECT_EQ(format.paths, (std::vector<std::filesystem::path>{"-"}));
  commands::RootCommand root3;
  EXPECT_EQ(parseAs<commands::FormatterCommand>(root3, {"format", "--grammar-version", "1"}).grammarVersion, 1);
  // Short flags may be written together.
  commands::RootCommand root8;
  auto& grouped = parseAs<commands::FormatterCommand>(root8, {"format", "-sw", "dir"});
  // `-sw` reads as `-s -w`. The third flag is checked to be off, so that a group sets no more than
  // its own letters.
  EXPECT_TRUE(grouped.silent && grouped.overwrite && !grouped.diffNameOnly);
  commands::RootCommand root9;
  // One unknown letter makes the whole group a usage error, even though `w` is a known flag.
  EXPECT_THROW(parse(root9, {"format", "-wq", "dir"}), commons::UsageError);
  // Paths are formed as the platform forms them: no repeated or trailing slash.
  commands::RootCommand root10;
  // `a//b.vyl//` becomes `a/b.vyl`, while the root `/` keeps its only slash since removing it
  // would leave no path.
  EXPECT_EQ(parseAs<commands::FormatterCommand>(root10, {"format", "dir/", "a//b.vyl//", "/", "-"}).paths,
            (std::vector<std::filesystem::path>{"dir", "a/b.vyl", "/", "-"}));
  TempDir dir;
  dir.write("a.vyl", "a   = 1\n");
  // Both arguments name the same file once the trailing slash is gone, so it is listed once. Exit
  // code 11 tells that a file needs formatting, distinct from the 1 used for errors.
  ProcessResult slash = runVyl({"format", "--diff-name-only", "a.vyl/", "a.vyl"}, dir.path());
  EXPECT_EQ(slash.exitCode, 11) << slash.err;
  EXPECT_EQ(slash.out, "a.vyl\n");
  commands::RootCommand root4;
  EXPECT_THROW(parse(root4, {"format", "--grammar-version", "3"}), commons::UsageError);
  // The version may be given again, the last one counting; each must be a known one.
  commands::RootCommand root6;
  EXPECT_EQ(parseAs<commands::FormatterCommand>(root6, {"format", "--grammar-version", "2", "--grammar-version", "1"})
                .grammarVersion,
            1);
  commands::RootCommand root7;
  // Each value is checked as it is read, so the invalid 3 is refused although the later 2 would
  // have replaced it.
  EXPECT_THROW(parse(root7, {"format", "--grammar-version", "3", "--grammar-version", "2"}), commons::UsageError);
}

TEST(OtherCommandsTest, RunPassesUnknownOptionsAndReservesItsOwnNames) {
  commands::RootCommand root;
  // Options that `run` does not know are meant for the command module and go into `args` in their
  // order. `-h` is its own and is taken out, even when it follows unknown options.
  auto& run = parseAs<commands::RunCommand>(root, {"run", "cmd.vyl", "--flag", "x", "-h"});
  ASSERT_TRUE(run.module);
  EXPECT_EQ(run.module->toString(), "cmd.vyl");
  EXPECT_EQ(run.args, (std::vector<std::string>{"--flag", "x"}));
  EXPECT_TRUE(run.showHelp);
  // The names that `run` claims for itself, long ones first and then short ones, written without
  // their dashes.
  auto [longNames, shortNames] = run.reservedNames();
  for (const char* name : {"help", "format", "working-dir", "no-cache", "no-project"})
    EXPECT_TRUE(contains(longNames, name)) << name;
  for (const char* name : {"h", "w", "p", "f", "e", "t"}) EXPECT_TRUE(contains(shortNames, name)) << name;
  TempDir dir;
  ProcessResult help = runVyl({"run", "--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  // Help works without a module, whereas plain `run` below complains of the missing argument. The
  // module can therefore not be demanded before the help option has been looked at.
  EXPECT_TRUE(help.out.starts_with("Usage: vyl run")) << help.out;
  ProcessResult missing = runVyl({"run"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("missing argument"), std::string::npos) << missing.err;
}

TEST(OtherCommandsTest, ProjectPackageDownloadAndAnalyze) {
  commands::RootCommand root;
  auto& package = parseAs<commands::PackageCommand>(root, {"project", "package"});
  // The default keeps its `%{name}` and `%{version}` placeholders after parsing, as the package is
  // not known at that point.
  EXPECT_EQ(package.outputPath, ".out/%{name}@%{version}");
  EXPECT_TRUE(package.projectDirs.empty());
  commands::RootCommand root6;
  EXPECT_EQ(parseAs<commands::ResolveCommand>(root6, {"project", "resolve", "a/", "b//c"}).projectDirs,
            (std::vector<std::filesystem::path>{"a", "b/c"}));
  commands::RootCommand root2;
  // Project directories are given as plain arguments, as in the parse above, and an option for
  // them is refused.
  EXPECT_THROW(parse(root2, {"project", "resolve", "--project-dir", "x"}), commons::UsageError);
  commands::RootCommand root3;
  EXPECT_THROW(parse(root3, {"download-package"}), commons::UsageError);
  commands::RootCommand root4;
  // The output path is not looked up while parsing, so a directory that does not exist is accepted
  // here.
  auto& analyze = parseAs<commands::AnalyzeImportsCommand>(root4, {"analyze", "imports", "-o", "no/such/dir", "m.vyl"});
  EXPECT_EQ(analyze.outputPath, std::filesystem::path("no/such/dir"));
  commands::RootCommand root5;
  EXPECT_THROW(parse(root5, {"analyze", "imports", "-o", "a", "-o", "b", "m.vyl"}), commons::UsageError);
  TempDir dir;
  // A group named without a subcommand prints what it contains and succeeds; it is not treated as
  // an incomplete command line.
  ProcessResult group = runVyl({"analyze"}, dir.path());
  EXPECT_EQ(group.exitCode, 0);
  EXPECT_NE(group.out.find("imports"), std::string::npos);
  ProcessResult server = runVyl({"server", "x"}, dir.path());
  EXPECT_EQ(server.exitCode, 1);
}

TEST(OtherCommandsTest, FormatAndServerDoNotEvaluateAProjectAbove) {
  TempDir dir;
  // Evaluating this project throws, so any command that loads it shows `broken project`. The
  // commands run in `sub`, one level below, and meet the project only if they search upwards.
  dir.write("VylProject", "amends \"vyl:Project\"\ntests { throw(\"broken project\") }\n");
  std::filesystem::create_directories(dir.path() / "sub");
  ProcessResult format = runVyl({"format", "x.vyl"}, dir.path() / "sub");
  EXPECT_EQ(format.exitCode, 1);
  // The input does not exist, so the command fails in any case. What matters is the reason: an IO
  // error on `x.vyl` and no mention of a project.
  EXPECT_EQ(format.err.find("project"), std::string::npos) << format.err;
  EXPECT_NE(format.err.find("IO error while reading `x.vyl`"), std::string::npos) << format.err;
  // The counterpart that gives the checks above their meaning: from the same directory `eval` does
  // find and evaluate the project. With `--no-project` it stops doing so.
  ProcessResult eval = runVyl({"eval", "x.vyl"}, dir.path() / "sub");
  EXPECT_NE(eval.err.find("broken project"), std::string::npos) << eval.err;
  ProcessResult noProject = runVyl({"eval", "--no-project", "x.vyl"}, dir.path() / "sub");
  EXPECT_EQ(noProject.err.find("broken project"), std::string::npos) << noProject.err;
}

TEST(OtherCommandsTest, DownloadFailuresAreToldOncePerPackageInTheOrderFirstMet) {
  TempDir dir;
  // Refused by the resource allow-list before any request is made.
  auto refused = [](const std::string& uri) {
    // Builds the expected report for one package. The text begins with a line feed, so joined
    // reports are separated by a blank line.
    return "\nFailed to download package://example.com/" + uri + " because:\nRefusing to read resource `https://example.com/" +
           uri + "` because it does not match any entry in the resource allowlist (`--allowed-resources`).\n";
  };
  // Only `prop:` resources are allowed, so the https requests are refused and the test needs no
  // network. The second mention of `b` adds no report, while `a` with a checksum counts as a
  // package of its own.
  ProcessResult r = runVyl({"download-package", "--no-project", "--cache-dir", (dir.path() / "cache").string(),
                            "--allowed-resources", "prop:", "package://example.com/b@1.0.0",
                            "package://example.com/a@1.0.0", "package://example.com/b@1.0.0",
                            "package://example.com/a@1.0.0::sha256:00"},
                           dir.path());
  EXPECT_EQ(r.exitCode, 1);
  // The order is b, a, then `a` with its checksum, which is the order of first mention and not the
  // alphabetical one. The checksum stays in the package name but is not part of the URL that would
  // be read.
  EXPECT_EQ(r.err, "Failed to download some packages.\n" + refused("b@1.0.0") + refused("a@1.0.0") +
                       "\nFailed to download package://example.com/a@1.0.0::sha256:00 because:\nRefusing to read "
                       "resource `https://example.com/a@1.0.0` because it does not match any entry in the resource "
                       "allowlist (`--allowed-resources`).\n");
  EXPECT_EQ(r.out, "");
}

TEST(OtherCommandsTest, AMalformedNoProxyRuleIsTheUsersMistake) {
  TempDir dir;
  dir.write("m.vyl", "x = 1\n");
  const std::string message = "Failed to parse hostname in no-proxy rule: \n";
  // The comma ends the rule `localhost` and begins another with nothing in it. That second rule is
  // the malformed one, so the message has no hostname after its colon.
  ProcessResult option = runVyl({"eval", "--http-no-proxy", "localhost,", "m.vyl"}, dir.path());
  EXPECT_EQ(option.exitCode, 1);
  EXPECT_EQ(option.err, message);
  // The same rule in the project's settings reaches every command that builds an HTTP client.
  dir.write("VylProject", "amends \"vyl:Project\"\nevaluatorSettings { http { proxy { noProxy { \"\" } } } }\n");
  // The input line matters to `repl` alone, which has to fail on the settings with exit code 1
  // instead of starting a session. The error text must be the same for the three commands.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"eval", "m.vyl"}, {"test", "m.vyl"}, {"repl"}}) {
    ProcessResult r = runVyl(args, dir.path(), "1\n");
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_EQ(r.err, message) << args[0];
  }
}

TEST(OtherCommandsTest, AMalformedProxyAddressInSettingsIsTheUsersMistake) {
  TempDir dir;
  dir.write("m.vyl", "x = 1\n");
  // The three addresses break the expected form in different ways: user information before the
  // host, a path after it, and a port far above 65535 that is also too large for a 32-bit integer.
  for (const std::string address : {"http://u@x", "http://x/p", "http://x:99999999999"}) {
    const std::string message = "Malformed proxy URI (expecting `http://<host>[:<port>]`): `" + address + "`.\n";
    dir.write("settings.vyl", "amends \"vyl:settings\"\nhttp { proxy { address = \"" + address + "\" } }\n");
    // The user's settings are tried first, while no project file exists, so the message can come
    // from that source alone.
    ProcessResult user = runVyl({"eval", "--settings", "settings.vyl", "m.vyl"}, dir.path());
    EXPECT_EQ(user.exitCode, 1) << address;
    EXPECT_EQ(user.err, message) << address;
    dir.write("VylProject",
              "amends \"vyl:Project\"\nevaluatorSettings { http { proxy { address = \"" + address + "\" } } }\n");
    ProcessResult project = runVyl({"eval", "m.vyl"}, dir.path());
    EXPECT_EQ(project.exitCode, 1) << address;
    EXPECT_EQ(project.err, message) << address;
    // The project has to go before the next round. Otherwise the run with `--settings` would also
    // find the project file of the previous round, with the previous address in it.
    std::filesystem::remove(dir.path() / "VylProject");
  }
}

TEST(OtherCommandsTest, PackageArtifactsThatCannotBeWrittenAreTheUsersToFix) {
  TempDir dir;
  dir.write("VylProject", "amends \"vyl:Project\"\npackage {\n  name = \"p\"\n  baseUri = \"package://example.com/p\"\n"
                          "  version = \"1.0.0\"\n  packageZipUrl = \"https://example.com/p@\\(version).zip\"\n}\n");
  dir.write("a.vyl", "x = 1\n");
  // An ordinary file called `taken` makes it impossible to create the directory `taken/out`,
  // whatever rights the user running the test has.
  dir.write("taken", "");
  ProcessResult noDir = runVyl({"project", "package", "--skip-publish-check", "--output-path", "taken/out", "."}, dir.path());
  EXPECT_EQ(noDir.exitCode, 1);
  // The path was given relative to the working directory, but the message shows it in full.
  EXPECT_EQ(noDir.err, "cannot create directories: Not a directory [" + (dir.path() / "taken" / "out").string() + "]\n");
  std::filesystem::create_directories(dir.path() / "out" / "p@1.0.0.zip" / "inside");
  ProcessResult noFile = runVyl({"project", "package", "--skip-publish-check", "--output-path", "out", "."}, dir.path());
  EXPECT_EQ(noFile.exitCode, 1);
  EXPECT_EQ(noFile.err, (dir.path() / "out" / "p@1.0.0.zip").string() + ": cannot be written\n");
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

namespace {

// The standard output of `script` run by `shell` in `dir`; empty when the shell fails.
std::string runShell(const std::string& shell, const std::string& script, const TempDir& dir) {
  // The script first changes into `dir`, so it can name the files there without a path. The script
  // and its two output files lie in the same directory and are overwritten by the next call.
  std::filesystem::path file = dir.write("script", "cd " + shellQuote(dir.path().string()) + "\n" + script);
  std::string command = shell + " " + shellQuote(file.string()) + " >" + shellQuote((dir.path() / "out").string()) +
                        " 2>" + shellQuote((dir.path() / "err").string());
  int status = std::system(command.c_str());
  std::string out = readFile(dir.path() / "out");
  // A failing shell is recorded with its error output, but the test goes on. The empty result
  // returned then makes the caller's comparison fail as well.
  EXPECT_EQ(status, 0) << shell << ": " << readFile(dir.path() / "err");
  return status == 0 ? out : std::string();
}

}  // namespace

// Each script is loaded by its own shell and asked what completes a few command lines.
TEST(OtherCommandsTest, CompletionScriptsWorkInTheirShells) {
  TempDir dir;
  for (const char* shell : {"bash", "zsh", "fish"}) {
    // One missing shell skips the whole test, including the shells that are installed, because the
    // skip returns from the test body before any script is asked.
    if (std::system(("command -v " + std::string(shell) + " >/dev/null").c_str()) != 0) {
      GTEST_SKIP() << shell << " is not installed (scripts/install-deps --test installs it)";
    }
    ProcessResult script = runVyl({"shell-completion", shell}, dir.path());
    ASSERT_EQ(script.exitCode, 0) << script.err;
    dir.write(std::string("vyl.") + shell, script.out);
  }
  // bash and zsh ask the same functions; zsh runs them as its bash layer does (in sh emulation).
  std::string ask =
      "ask() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMPREPLY=(); __vyl_complete;"
      " echo \"${COMPREPLY[*]}\"; }\n"
      "ask vyl ev\nask vyl eval --color ''\nask vyl project ''\nask vyl analyze imports -f ''\n"
      // A word that names a command, but none below the one reached, is that command's argument.
      "ask vyl project format ''\n";
  // One line for each `ask`, with the candidates joined by blanks. `ask` sets the variables that
  // bash would set, with the last word as the one to complete: for `ask vyl ev` there are two
  // words and COMP_CWORD is 1. An empty last word asks for everything possible at that place.
  const std::string expected =
      "eval\nnever auto always\nresolve package -h --help\njson jsonnet tcn properties plist textproto xml yaml vyl-binary\n"
      "resolve package -h --help\n";
  // The bash-completion package is loaded if it is there and its absence is ignored, so the
  // generated script has to work without it.
  std::string bash = runShell("bash", "source /usr/share/bash-completion/bash_completion 2>/dev/null\nsource vyl.bash\n" + ask, dir);
  EXPECT_EQ(bash, expected);
  std::string zsh = runShell("zsh", "autoload -U compinit\ncompinit -u\nsource ./vyl.zsh\nemulate sh\n" + ask, dir);
  EXPECT_EQ(zsh, expected);
  // `complete -C` prints what fish would offer for a command line, one candidate per line with a
  // tab before its description. `or exit 1` turns a script that does not load into a failing
  // status, which `runShell` reports.
  std::string fish = runShell("fish", "source vyl.fish; or exit 1\ncomplete -C 'vyl ev'\ncomplete -C 'vyl eval --col'\n"
                                      "complete -C 'vyl project '\ncomplete -C 'vyl test --no-pow'\n"
                                      "complete -C 'vyl shell-completion '\n", dir);
  EXPECT_NE(fish.find("eval\tRender vyl module(s)\n"), std::string::npos) << fish;
  EXPECT_NE(fish.find("--color\tWhether to format messages in ANSI color."), std::string::npos) << fish;
  EXPECT_NE(fish.find("package\tVerify package(s), and prepare package artifacts to be published.\n"),
            std::string::npos)
      << fish;
  // A help text that begins with a line feed is described by its first line of text.
  EXPECT_NE(fish.find("resolve\tResolve dependencies for project(s)\n"), std::string::npos) << fish;
  // The name that turns a flag off completes as well as the one that turns it on.
  EXPECT_NE(fish.find("--no-power-assertions\tEnable power assertions"), std::string::npos) << fish;
  // An argument's words, not file names.
  EXPECT_TRUE(fish.ends_with("\nbash\nfish\nzsh\n")) << fish;
  // So are an option's choice words, as bash and zsh offer them: the files of the directory
  // (the scripts written above) are none of them.
  std::string choices = runShell("fish", "source vyl.fish; or exit 1\ncomplete -C 'vyl eval --color '\n", dir);
  const std::string colorHelp =
      "\tWhether to format messages in ANSI color. Possible values of <when> are 'never', 'auto', and 'always'.\n";
  // The whole output is compared, so an added file name would show. fish lists the words
  // alphabetically, unlike the `never auto always` of bash and zsh, and repeats the option's help
  // for each word.
  EXPECT_EQ(choices, "always" + colorHelp + "auto" + colorHelp + "never" + colorHelp);
}

// A command module's names and choice words reach the scripts as plain words: none is expanded
// or run by the shell, and words with blanks or quotes complete whole.
TEST(OtherCommandsTest, CompletionScriptsOfACommandModuleTakeItsWordsLiterally) {
  TempDir dir;
  // The choice words hold a quote, a command substitution, a blank and backticks. Were one of them
  // evaluated, it would create the file `pwned` in the directory where the scripts run.
  dir.write("tool.vyl",
            "extends \"vyl:Command\"\noptions: Options\nclass Options {\n"
            "  mode: \"it's\" | \"$(touch pwned)\" | \"a b\" | *\"`touch pwned`\"\n}\n"
            "command { subcommands { import(\"sub.vyl\") } }\noutput { text = \"\" }\n");
  // The subcommand's name carries a blank and a semicolon, so unquoted use would split it and run
  // its second half as a command.
  dir.write("sub.vyl", "extends \"vyl:Command\"\ncommand { name = \"go on;touch pwned\" }\n");
  std::string function;
  for (const char* shell : {"bash", "zsh", "fish"}) {
    if (std::system(("command -v " + std::string(shell) + " >/dev/null").c_str()) != 0) {
      GTEST_SKIP() << shell << " is not installed (scripts/install-deps --test installs it)";
    }
    // The completion script is asked of the command module itself, through `run`, and not of
    // `vyl`.
    ProcessResult script = runVyl({"run", "tool.vyl", "shell-completion", shell}, dir.path());
    ASSERT_EQ(script.exitCode, 0) << script.err;
    dir.write(std::string("tool.") + shell, script.out);
    if (std::string(shell) == "bash") {
      size_t at = script.out.find("complete -F ");
      ASSERT_NE(at, std::string::npos) << script.out;
      // The function's name depends on the module, so it is read from the line that registers it:
      // the text after `complete -F `, which is 12 characters long, up to the next blank. The zsh
      // script is then asked through the same name.
      function = script.out.substr(at + 12, script.out.find(' ', at + 12) - at - 12);
    }
  }
  // Brackets around each candidate show where words begin and end, so `a b` as one word can be
  // told from two words.
  std::string ask = "ask() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMPREPLY=(); " +
                    function + "; printf '[%s]' \"${COMPREPLY[@]}\"; echo; }\n" +
                    "ask tool --mode ''\nask tool --mode it\nask tool go\nask tool 'go on;touch pwned' -\n";
  // The four lines answer the four questions: every mode, the mode beginning with `it`, the
  // subcommand's name from its first letters, and the options offered once that name stands as one
  // complete word.
  std::string expected = "[it's][$(touch pwned)][a b][`touch pwned`]\n[it's]\n[go on;touch pwned]\n[-h][--help]\n";
  EXPECT_EQ(runShell("bash", "source tool.bash\n" + ask, dir), expected);
  EXPECT_EQ(runShell("zsh", "autoload -U compinit\ncompinit -u\nsource ./tool.zsh\nemulate sh\n" + ask, dir), expected);
  // fish matches a command named by a path through its last segment only, so a command module's
  // completions cannot be asked here: loading the script must run nothing and fail nowhere.
  EXPECT_EQ(runShell("fish", "source tool.fish; or exit 1\n", dir), "");
  // Checked last, after the three shells have loaded and used their scripts, since any of them
  // could have created the file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

// A subcommand may have any name, "complete" too, whose function must not be the script's own
// entry point (which then called itself until bash crashed).
TEST(OtherCommandsTest, CompletionScriptOfASubcommandNamedComplete) {
  TempDir dir;
  dir.write("todo.vyl", "extends \"vyl:Command\"\ncommand { subcommands { import(\"complete.vyl\") } }\n");
  dir.write("complete.vyl",
            "extends \"vyl:Command\"\noptions: O\nclass O { task: String? }\ncommand { name = \"complete\" }\n");
  // fish is left out here: the clash concerns shell functions, and `ask` below calls the function
  // that the bash and zsh scripts define.
  for (const char* shell : {"bash", "zsh"}) {
    if (std::system(("command -v " + std::string(shell) + " >/dev/null").c_str()) != 0) {
      GTEST_SKIP() << shell << " is not installed (scripts/install-deps --test installs it)";
    }
    ProcessResult script = runVyl({"run", "todo.vyl", "shell-completion", shell}, dir.path());
    ASSERT_EQ(script.exitCode, 0) << script.err;
    dir.write(std::string("todo.") + shell, script.out);
  }
  std::string bash = readFile(dir.path() / "todo.bash");
  // Finds the registered function as the test above does. The name must be that of the script's
  // entry point and not of the function for the subcommand `complete`.
  size_t at = bash.find("complete -F ");
  ASSERT_NE(at, std::string::npos) << bash;
  std::string function = bash.substr(at + 12, bash.find(' ', at + 12) - at - 12);
  std::string ask = "ask() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMPREPLY=(); " + function +
                    "; echo \"${COMPREPLY[*]}\"; }\nask todo com\nask todo complete --\n";
  // The first answer completes the subcommand's name, the second its options. Getting `--task`
  // shows that the subcommand's own function was reached, and a function calling itself without
  // end would produce no such line.
  const std::string expected = "complete\n--task --help\n";
  EXPECT_EQ(runShell("bash", "source todo.bash\n" + ask, dir), expected);
  EXPECT_EQ(runShell("zsh", "autoload -U compinit\ncompinit -u\nsource ./todo.zsh\nemulate sh\n" + ask, dir), expected);
}

TEST(OtherCommandsTest, PackageHelpNamesTheArtifacts) {
  TempDir dir;
  ProcessResult help = runVyl({"project", "package", "--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  // The four lines are searched as one piece, so their line breaks and indentation must survive
  // the layout of the help text.
  EXPECT_NE(help.out.find("  - name@version - dependency metadata\n"
                          "  - name@version.sha256 - dependency metadata's SHA-256 checksum\n"
                          "  - name@version.zip - package archive\n"
                          "  - name@version.zip.sha256 - package archive's SHA-256 checksum\n"),
            std::string::npos)
      << help.out;
}

TEST(OtherCommandsTest, AnalyzeImports) {
  TempDir dir;
  dir.write("a.vyl", "import \"b.vyl\"\nx = 1\n");
  dir.write("b.vyl", "y = 2\n");
  dir.write("bad.vyl", "x = \n");
  // Modules appear in the output by absolute file URI although the command line names them
  // relative to the working directory.
  std::string a = "file://" + (dir.path() / "a.vyl").string();
  std::string b = "file://" + (dir.path() / "b.vyl").string();
  ProcessResult tcn = runVyl({"analyze", "imports", "a.vyl"}, dir.path());
  EXPECT_EQ(tcn.exitCode, 0) << tcn.err;
  // `imports` has an entry for each module reached, also for `b.vyl`, which imports nothing and so
  // has an empty body. `resolvedImports` maps each URI to where it leads, for these local files to
  // itself.
  EXPECT_EQ(tcn.out, "imports {\n  [\"" + a + "\"] {\n    new {\n      uri = \"" + b + "\"\n    }\n  }\n  [\"" + b +
                         "\"] {}\n}\nresolvedImports {\n  [\"" + a + "\"] = \"" + a + "\"\n  [\"" + b + "\"] = \"" + b +
                         "\"\n}\n");
  // `new/dir` does not exist yet and is made along with the file. With an output path the standard
  // output stays empty.
  ProcessResult json = runVyl({"analyze", "imports", "-f", "json", "-o", "new/dir/graph.json", "a.vyl"}, dir.path());
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out, "");
  EXPECT_EQ(readFile(dir.path() / "new/dir/graph.json"),
            "{\n  \"imports\": {\n    \"" + a + "\": [\n      {\n        \"uri\": \"" + b + "\"\n      }\n    ],\n    \"" +
                b + "\": []\n  },\n  \"resolvedImports\": {\n    \"" + a + "\": \"" + a + "\",\n    \"" + b + "\": \"" +
                b + "\"\n  }\n}\n");
  ProcessResult bad = runVyl({"analyze", "imports", "-o", "bad.txt", "bad.vyl"}, dir.path());
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("syntax error"), std::string::npos) << bad.err;
  // The failed analysis leaves no output file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.txt"));
  // An empty output path names the current directory, which takes no file, as "." does.
  for (const char* path : {"", "."}) {
    ProcessResult here = runVyl({"analyze", "imports", "-o", path, "a.vyl"}, dir.path());
    EXPECT_EQ(here.exitCode, 1);
    // Both spellings give the same message, with the working directory written out in full.
    EXPECT_EQ(here.err, "Cannot write a directory: Is a directory [" + dir.path().string() + "]\n") << path;
  }
  // A final slash names the same file: it is written, and no directory is made in its place.
  ProcessResult slash = runVyl({"analyze", "imports", "-o", "out/graph.tcn/", "b.vyl"}, dir.path());
  EXPECT_EQ(slash.exitCode, 0) << slash.err;
  EXPECT_EQ(readFile(dir.path() / "out/graph.tcn"),
            "imports {\n  [\"" + b + "\"] {}\n}\nresolvedImports {\n  [\"" + b + "\"] = \"" + b + "\"\n}\n");
}

}  // namespace vyl::cli::test
