// The commands beside `eval`: their options, help texts, checks and runners.
#include "cli/commands/other_commands.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "cli/cli_command_runner.h"
#include "cli/cli_evaluator.h"
#include "cli/cli_formatter_command.h"
#include "cli/cli_import_analyzer.h"
#include "cli/cli_repl.h"
#include "cli/cli_server.h"
#include "cli/commons/cli_exception.h"
#include "cli/commons/option_helpers.h"
#include "cli/commons/shell_completion.h"
#include "cli/cli_package_downloader.h"
#include "cli/cli_project_commands.h"
#include "cli/cli_test_runner.h"
#include "core/packages/package_uri.h"

namespace vyl::cli::commands {

namespace fs = std::filesystem;
using commons::flagOption;
using commons::single;
using commons::singlePath;
using commons::valuedOption;

namespace {

// Defines the commands beside `eval`, each in the same three steps: the constructor declares
// arguments and options and keeps pointers to them, finalize() turns the parsed occurrences into
// typed fields, and run() passes the fields to a runner class that does the work. Commands built
// on BaseCommand finalize their base first and build the runner's base options from the shared
// `baseOptions`. `project` and `analyze` merely group subcommands. The helpers at the top build
// arguments, read on/off flags and bring path text into one form, so that the commands treat these
// alike.
Argument argument(std::string name, std::string help, int minCount, int maxCount, bool files = false) {
  Argument a;
  a.name = std::move(name);
  a.help = std::move(help);
  a.minCount = minCount;
  a.maxCount = maxCount;
  a.completesFiles = files;
  return a;
}

// Both spellings belong to one option, so their occurrences stay in command line order in a single
// list and lastFlag() can let the later one win.
Option powerAssertions() {
  Option power = flagOption({"--power-assertions"}, "Enable power assertions for detailed assertion failure messages.");
  power.secondaryNames = {"--no-power-assertions"};
  return power;
}

// Reads an option that has an opposite name: the last occurrence decides, and `whenAbsent` counts
// when there is none. With `whenAbsent` true, `--power-assertions --no-power-assertions` gives
// false, and neither flag gives true.
bool lastFlag(const Option& option, bool whenAbsent) {
  return option.occurrences.empty() ? whenAbsent : option.occurrences.back().value == "true";
}

// A path as the platform forms it from text: repeated slashes are one, and a trailing slash
// is dropped ("dir/" and "dir" are one path, "a.vyl/" names the file a.vyl).
fs::path pathOf(const std::string& text) {
  std::string formed;
  for (char c : text)
    if (c != '/' || formed.empty() || formed.back() != '/') formed += c;
  // The loop has already merged repeated slashes, so at most one is left at the end: "a//b/" is
  // "a/b/" here and becomes "a/b". The size test keeps the root "/" from turning into an empty
  // path.
  if (formed.size() > 1 && formed.back() == '/') formed.pop_back();
  return formed;
}

std::vector<fs::path> pathsOf(const Argument& a) {
  std::vector<fs::path> paths;
  for (const std::string& value : a.values) paths.push_back(pathOf(value));
  return paths;
}

// Lines joined by line feeds; each "\x85"-marked line ends in a forced line break.
std::string lines(std::initializer_list<const char*> list) {
  std::string out;
  bool first = true;
  for (const char* line : list) {
    if (!first) out += "\n";
    out += line;
    first = false;
  }
  return out;
}

// The UTF-8 form of U+0085, put at the end of a help line that must keep its line break when the
// text is laid out.
constexpr const char* NEL = "\xC2\x85";

}  // namespace

// ---- test

TestCommand::TestCommand() : BaseCommand("test", "Run tests within the given module(s)") {
  // A minimum of 0 lets the command line through without modules, and the maximum of -1 stands for
  // no upper limit.
  modulesArgument_ = &addArgument(argument("modules", "Module paths or URIs to evaluate.", 0, -1, true));
  projectOptions.declare(*this);
  testOptions.declare(*this);
  powerAssertionsOption_ = &addOption(powerAssertions());
}

// The option groups declared in the constructor have to be finalized here as well, because run()
// reads their converted values and not the parsed text.
void TestCommand::finalize() {
  BaseCommand::finalize();
  modules = commons::commands::parseModuleArguments(*modulesArgument_);
  projectOptions.finalize();
  testOptions.finalize();
  powerAssertionsEnabled = lastFlag(*powerAssertionsOption_, true);
}

// The `false` is the test mode argument, which has to be spelled out to reach the power assertions
// parameter after it.
void TestCommand::run() {
  CliTestRunner(baseOptions.baseOptions(modules, &projectOptions, false, powerAssertionsEnabled),
                testOptions.cliTestOptions())
      .run();
}

// ---- format

FormatterCommand::FormatterCommand() : Command("format", "Format or check formatting of Vyl files.") {
  pathsArgument_ = &addArgument(argument("paths", "Files or directory to check. Use `-` to read from stdin.", 0, -1, true));
  std::string help = std::string("The grammar compatibility version to use.") + NEL + "\n  `1`: 0.25 - 0.29" + NEL +
                     "`2`: 0.30+ `(default)`";
  Option grammar = valuedOption({"--grammar-version"}, "(1|2)", help);
  // These words serve shell completion. The check of the value itself is made in finalize(), so a
  // new version has to be added in both places and in the error message.
  grammar.completionChoices = {"1", "2"};
  grammarVersionOption_ = &addOption(std::move(grammar));
  overwriteOption_ =
      &addOption(flagOption({"-w", "--write"}, "Format files in place, overwriting them. Implies `---diff-name-only`."));
  diffNameOnlyOption_ =
      &addOption(flagOption({"--diff-name-only"}, "Write the path of files with formatting violations to stdout."));
  silentOption_ = &addOption(
      flagOption({"-s", "--silent"}, "Don't write to stdout or stderr. Mutually exclusive with `--diff-name-only`."));
}

std::string FormatterCommand::helpText() const {
  return lines({"Format or check formatting of Vyl files.", "", "Examples:", "", "```",
                "# Overwrite all Vyl files inside `my/folder/`, recursively.", "$ vyl format -w my/folder/", "",
                "# Check formatting of all files, printing filenames with formatting violations to stdout.",
                "# Exit with exit code `11` if formatting violations were found.",
                "$ vyl format --diff-name-only my/folder/", "", "# Format Vyl code from stdin.",
                "$ echo \"foo = 1\" | vyl format -", "```"});
}

// This command derives from Command directly and has no `baseOptions`, so there is no base to
// finalize and none of the evaluation options reach the formatter.
void FormatterCommand::finalize() {
  paths = pathsOf(*pathsArgument_);
  // Every occurrence must be a known version; the last one counts.
  for (const auto& occurrence : grammarVersionOption_->occurrences) {
    // Without an occurrence the loop does not run and the field keeps its initial 2. "1" followed
    // by "2" gives 2, while "3" followed by "1" throws at the "3" although a valid version comes
    // later.
    if (occurrence.value == "1") {
      grammarVersion = 1;
    } else if (occurrence.value == "2") {
      grammarVersion = 2;
    } else {
      throw commons::optionError(*grammarVersionOption_,
                                 "invalid choice: " + occurrence.value + ". (choose from 1, 2)");
    }
  }
  // These flags have no opposite name, so being present is enough and repeating one changes
  // nothing.
  overwrite = !overwriteOption_->occurrences.empty();
  diffNameOnly = !diffNameOnlyOption_->occurrences.empty();
  silent = !silentOption_->occurrences.empty();
}

void FormatterCommand::run() { CliFormatterCommand(paths, grammarVersion, overwrite, diffNameOnly, silent).run(); }

// ---- run

RunCommand::RunCommand() : BaseCommand("run", "Run a Vyl vyl:Command CLI tool") {
  // With the built-in help switched off, `-h` is parsed as an ordinary option of this command, so
  // run() can pass a help request on to the module when one is named.
  builtInHelp = false;
  // Options that `run` does not know belong to the module's own command line, so they are
  // collected as words instead of being refused.
  treatUnknownOptionsAsArgs = true;
  showHelpOption_ = &addOption(flagOption({"-h", "--help"}, "Show this message and exit"));
  // The minimum is 0 although a module is needed, so that `vyl run --help` gets as far as run(),
  // which tells a help request from a missing module.
  moduleArgument_ = &addArgument(argument("module", "Root vyl:Command module to invoke.", 0, 1, true));
  argsArgument_ = &addArgument(argument("args", "", 0, -1));
  projectOptions.declare(*this);
}

void RunCommand::finalize() {
  BaseCommand::finalize();
  showHelp = !showHelpOption_->occurrences.empty();
  // The shared parser returns a list. The argument takes at most one word, so the first entry is
  // the module, and an empty list leaves `module` unset for run() to report.
  std::vector<core::util::Uri> parsed = commons::commands::parseModuleArguments(*moduleArgument_);
  if (!parsed.empty()) module = parsed.front();
  args = argsArgument_->values;
  projectOptions.finalize();
}

// Collects the names that `run` itself answers to, so that the runner can tell them from the
// options a module defines. For example, "--project-dir" adds "project-dir" to the long names and
// "-h" adds "h" to the short ones. "help" and "h" are seeded and found again through the help
// option; the sets built in run() drop such duplicates.
std::pair<std::vector<std::string>, std::vector<std::string>> RunCommand::reservedNames() const {
  std::vector<std::string> longNames{"help"}, shortNames{"h"};
  for (const auto& option : options()) {
    std::vector<std::string> names = option->names;
    names.insert(names.end(), option->secondaryNames.begin(), option->secondaryNames.end());
    for (const std::string& name : names) {
      if (name.starts_with("--")) {
        longNames.push_back(name.substr(2));
      } else {
        // Needs a name with at least one character that is not a dash. For a name made of dashes
        // the search gives npos and substr() throws.
        shortNames.push_back(name.substr(name.find_first_not_of('-')));
      }
    }
  }
  return {longNames, shortNames};
}

void RunCommand::run() {
  // Without a module there is nothing to forward help to, so a help request prints the help of
  // `run` itself, and any other call is a usage error.
  if (!module) {
    if (showHelp) throw commons::PrintHelp{this};
    commons::UsageError error("missing argument MODULE", "module");
    // The constructor call names just the message and the argument. The command is set separately
    // so that whoever catches the error knows which command it concerns.
    error.command = this;
    throw error;
  }
  auto [longNames, shortNames] = reservedNames();
  // The words are changed below, so a copy is taken and `args` keeps what the user typed.
  std::vector<std::string> words = args;
  // The help flag ends the words, as the module's command line reads it: the "--" that `run`
  // passes on with the words after it would make it one more positional word, so with a help
  // request it is left out (nothing runs, and the words after it still choose the subcommand).
  if (showHelp) {
    // Removes the first "--" and nothing after it: {"sub", "--", "x"} becomes {"sub", "x"}, and
    // with the help flag added {"sub", "x", "--help"}. Without a "--" the words stay as they are.
    if (auto end = std::find(words.begin(), words.end(), "--"); end != words.end()) words.erase(end);
    words.push_back("--help");
  }
  CliCommandRunner(baseOptions.baseOptions({*module}, &projectOptions),
                   std::set<std::string>(longNames.begin(), longNames.end()),
                   std::set<std::string>(shortNames.begin(), shortNames.end()), words)
      .run();
}

// ---- project

ResolveCommand::ResolveCommand()
    : BaseCommand("resolve",
                  "\n  Resolve dependencies for project(s)\n\n"
                  "  This command takes the `dependencies` of `VylProject`s, and writes the\n"
                  "  resolved versions to `VylProject.deps.json` files.\n\n"
                  "  Examples:\n\n"
                  "  ```\n"
                  "  # Search the current working directory for a project, and resolve its dependencies.\n"
                  "  $ vyl project resolve\n\n"
                  "  # Resolve dependencies for all projects within the `packages/` directory.\n"
                  "  $ vyl project resolve packages/*/\n"
                  "  ```\n  ") {
  dirArgument_ = &addArgument(argument("dir", "The project directories to resolve dependencies for", 0, -1, true));
}

void ResolveCommand::finalize() {
  BaseCommand::finalize();
  projectDirs = pathsOf(*dirArgument_);
}

// No source modules are passed, since the work is chosen by `projectDirs`. That list is empty when
// no directory was given, and it goes to the resolver like that.
void ResolveCommand::run() { CliProjectResolver(baseOptions.baseOptions({}), projectDirs).run(); }

PackageCommand::PackageCommand()
    : BaseCommand(
          "package",
          std::string("Verify package(s), and prepare package artifacts to be published.\n\n"
                      "This command runs a project's api tests, as defined by `apiTests` in `VylProject`.\n"
                      "Additionally, it verifies that all imports resolve to paths that are local to the project.\n\n"
                      "Finally, this command writes the following artifacts into the output directory specified by "
                      "the output path.\n\n"
                      "  - `name@version` - dependency metadata") +
              NEL + "\n  - `name@version.sha256` - dependency metadata's SHA-256 checksum" + NEL +
              "\n  - `name@version.zip` - package archive" + NEL +
              "\n  - `name@version.zip.sha256` - package archive's SHA-256 checksum\n\n"
              "The output path option accepts the following placeholders:\n\n"
              "  - %{name}: The display name of the package" +
              NEL +
              "\n  - %{version}: The version of the package\n\n"
              "If a project has local project dependencies, the depended upon project directories must also\n"
              "be included as arguments to this command.\n\n"
              "Examples:\n\n"
              "```\n"
              "# Search the current working directory for a project, and package it.\n"
              "$ vyl project package\n\n"
              "# Package all projects within the `packages/` directory.\n"
              "$ vyl project package packages/*/\n"
              "```") {
  // Packaging runs the API tests of a project, so the command takes the same test options as
  // `test`.
  testOptions.declare(*this);
  dirArgument_ = &addArgument(argument("dir", "The project directories to package", 0, -1, true));
  outputPathOption_ =
      &addOption(valuedOption({"--output-path"}, "path", "The directory to write artifacts to", true));
  skipPublishCheckOption_ = &addOption(flagOption(
      {"--skip-publish-check"}, "Skip checking if a package has already been published with different contents"));
}

void PackageCommand::finalize() {
  BaseCommand::finalize();
  testOptions.finalize();
  projectDirs = pathsOf(*dirArgument_);
  // The placeholders go to the packager unexpanded, because one output path serves several
  // projects, each with its own name and version. The default repeats the initial value of the
  // field in the header, and the two have to agree.
  outputPath = singlePath(*outputPathOption_).value_or(".out/%{name}@%{version}");
  skipPublishCheck = !skipPublishCheckOption_->occurrences.empty();
}

void PackageCommand::run() {
  CliProjectPackager(baseOptions.baseOptions({}), projectDirs, testOptions.cliTestOptions(), outputPath,
                     skipPublishCheck)
      .run();
}

ProjectCommand::ProjectCommand() : NoOpCommand("project", "Run commands related to projects") {
  // addSubcommand() receives ownership of each command. The order of these calls is the order of
  // registration.
  addSubcommand(std::make_unique<ResolveCommand>());
  addSubcommand(std::make_unique<PackageCommand>());
}

// ---- download-package

DownloadPackageCommand::DownloadPackageCommand()
    : BaseCommand("download-package",
                  "Download package(s)\n\n"
                  "This command downloads the specified packages to the cache directory.\n"
                  "If the package already exists in the cache directory, this command is a no-op.\n\n"
                  "Examples:\n\n"
                  "```\n"
                  "# Download two packages\n"
                  "$ vyl download-package package://example.com/package1@1.0.0 package://example.com/package2@1.0.0 \n"
                  "```") {
  projectOptions.declare(*this);
  packageArgument_ = &addArgument(argument("package", "The package URIs to download", 1, -1));
  noTransitiveOption_ =
      &addOption(flagOption({"--no-transitive"}, "Skip downloading transitive dependencies of a package"));
}

void DownloadPackageCommand::finalize() {
  BaseCommand::finalize();
  projectOptions.finalize();
  // Cleared first so that finalizing the same command again does not add the URIs to those of an
  // earlier pass.
  packageUris.clear();
  for (const std::string& word : packageArgument_->values) {
    try {
      // Parsing as a package URI refuses a word that is a valid URI but not in package form. What
      // is kept afterwards is the plain URI.
      packageUris.push_back(core::packages::PackageUri::parse(word).uri());
    } catch (const core::util::UriSyntaxException& e) {
      // A syntax error is turned into a usage error tied to the argument, so it is reported as a
      // bad command line. The first bad word ends the loop.
      throw commons::UsageError("Invalid value for \"package\": " + e.message(), "package");
    }
  }
  noTransitive = !noTransitiveOption_->occurrences.empty();
}

void DownloadPackageCommand::run() {
  CliPackageDownloader(baseOptions.baseOptions({}, &projectOptions), packageUris, noTransitive).run();
}

// ---- analyze

AnalyzeImportsCommand::AnalyzeImportsCommand()
    : ModulesCommand("imports", "Prints the graph of modules imported by the input module(s).") {
  outputPathOption_ =
      &addOption(valuedOption({"-o", "--output-path"}, "path", "File path where the output file is placed.", true));
}

void AnalyzeImportsCommand::finalize() {
  ModulesCommand::finalize();
  // Left unset when the option is missing, which is how the analyzer learns that no output file
  // was asked for.
  if (auto text = singlePath(*outputPathOption_)) outputPath = pathOf(*text);
}

void AnalyzeImportsCommand::run() {
  CliImportAnalyzer({baseOptions.baseOptions(modules, &projectOptions), outputPath, baseOptions.format}).run();
}

AnalyzeCommand::AnalyzeCommand() : NoOpCommand("analyze", "Commands related to static analysis") {
  addSubcommand(std::make_unique<AnalyzeImportsCommand>());
}

// ---- repl, server

ReplCommand::ReplCommand() : BaseCommand("repl", "Start a REPL session") { projectOptions.declare(*this); }

void ReplCommand::finalize() {
  BaseCommand::finalize();
  projectOptions.finalize();
}

void ReplCommand::run() {
  commons::CliBaseOptions base = baseOptions.baseOptions({}, &projectOptions);
  // Filled by position as in `eval`: output path, format, separator, directory for multiple files
  // and expression. The session gets none of them except the separator, which has the same text as
  // the default there.
  CliRepl(CliEvaluatorOptions{base, std::nullopt, std::nullopt, "---", std::nullopt, std::nullopt}).run();
}

ServerCommand::ServerCommand() : Command("server", "Run as a server that communicates over standard input/output") {}

// `server` declares no evaluation options of its own, so the server starts from
// default-constructed base options.
void ServerCommand::run() { CliServer(commons::CliBaseOptions()).run(); }

// ---- shell-completion

ShellCompletionCommand::ShellCompletionCommand()
    : Command("shell-completion", "Generate a completion script for the given shell") {
  Argument shellArgument = argument("shell", "", 1, 1);
  shellArgument.completionChoices = {"bash", "zsh", "fish"};
  shellArgument_ = &addArgument(std::move(shellArgument));
}

void ShellCompletionCommand::finalize() {
  // Relies on the minimum count of 1 having been enforced during parsing. With no value, at()
  // would throw std::out_of_range instead of a usage error.
  shell = shellArgument_->values.at(0);
  // The completion choices are suggestions for the shell, so the word is checked here. The list
  // stands three times, in the choices, in this test and in the message, and a new shell has to be
  // added to each.
  if (shell != "bash" && shell != "zsh" && shell != "fish") {
    throw commons::UsageError("Invalid value for \"shell\": invalid choice: " + shell + ". (choose from bash, zsh, fish)",
                              "shell");
  }
}

void ShellCompletionCommand::run() {
  // Climbs to the top of the tree, because the script has to cover the commands beside this one
  // too and not just `shell-completion`.
  const commons::Command* root = this;
  while (root->parent()) root = root->parent();
  std::string script = commons::ShellCompletion::generate(*root, shell);
  commons::CommandLine::writeOutput(stdout, script);
}

}  // namespace vyl::cli::commands
