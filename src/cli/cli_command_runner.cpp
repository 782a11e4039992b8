// `vyl run`: the synthesized command tree, the conversion of its values, the application of each invoked level and the writing of the result.
#include "cli/cli_command_runner.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>

#include "cli/cli_evaluator.h"
#include "cli/commons/cli_exception.h"
#include "cli/commons/command_line.h"
#include "cli/commons/option_helpers.h"
#include "core/util/safe_files.h"
#include "cli/commons/shell_completion.h"
#include "core/evaluator_builder.h"
#include "core/file_uris.h"
#include "core/security_managers.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"
#include "core/whole_message.h"

namespace vyl::cli {

namespace fs = std::filesystem;
using commons::CliException;
using commons::UsageError;
using core::command::CommandSpec;
using core::util::IoUtils;
using Value = CommandSpec::Value;

namespace {

// The library's completion-script command of the synthesized tree.
class CompletionScriptCommand final : public commons::Command {
 public:
  // `addArgument` takes the local over by move, so the pointer kept is to the argument it returns;
  // `finalize` and `run` read the parsed word through it.
  CompletionScriptCommand() : Command("shell-completion", "Generate a completion script for the given shell") {
    commons::Argument shell;
    shell.name = "shell";
    shell.completionChoices = {"bash", "zsh", "fish"};
    shellArgument_ = &addArgument(std::move(shell));
  }
  // Refuses an unknown shell before `run` is reached, with the word quoted in the error.
  void finalize() override {
    const std::string& shell = shellArgument_->values.at(0);
    if (shell != "bash" && shell != "zsh" && shell != "fish") {
      throw UsageError("Invalid value for \"shell\": invalid choice: " + shell + ". (choose from bash, zsh, fish)",
                       "shell");
    }
  }
  void run() override {
    // The script describes the whole tree, while this command is only one leaf of it, so the
    // parent links are climbed to the command that has none.
    const commons::Command* root = this;
    while (root->parent()) root = root->parent();
    std::string script = commons::ShellCompletion::generate(*root, shellArgument_->values.at(0));
    commons::CommandLine::writeOutput(stdout, script);
  }

 private:
  commons::Argument* shellArgument_;
};

// Whether the last line of a help text is a code fence: text put on that line would be taken for
// the fence's info string and never shown.
bool endsInFence(const std::string& help) {
  // For "Run:\n```\n" the last visible character is at 7, the newline before it at 4, so the line
  // starts at 5 and the three backticks there match. An opening fence with an info string counts
  // too.
  size_t end = help.find_last_not_of(" \t\r\n");
  // An empty or blank help text has no last line to look at.
  if (end == std::string::npos) return false;
  size_t start = help.rfind('\n', end);
  start = start == std::string::npos ? 0 : start + 1;
  size_t first = help.find_first_not_of(' ', start);
  // `first` is never npos: the character at `end` is not blank and lies at or after `start`.
  return help.compare(first, 3, "```") == 0;
}

// Adds the notes to a copy of the help text. "Port" with the default 80 becomes "Port (default:
// 80)"; an empty text takes the note without a leading space. The fence is tested again for each
// note, so after a closing fence the first note starts a new paragraph and "(required)" follows it
// on the same line.
std::string withDefault(std::string help, const CommandSpec::Flag& flag) {
  auto append = [&](const std::string& note) {
    help += (help.empty() ? "" : endsInFence(help) ? "\n\n" : " ") + note;
  };
  if (flag.defaultValue) append("(default: " + *flag.defaultValue + ")");
  if (flag.showAsRequired) append("(required)");
  return help;
}

// Passes the spec's completion candidates on to a library option or argument. Without candidates
// both outputs keep the values they came with.
void setCandidates(const CommandSpec::Candidates& candidates, bool& completesFiles, std::vector<std::string>& choices) {
  if (!candidates) return;
  if (candidates == CommandSpec::CompletionCandidates::PATHS) {
    completesFiles = true;
  } else if (auto* fixed = dynamic_cast<const CommandSpec::CompletionCandidates::Fixed*>(candidates.get())) {
    choices = fixed->getValues();
  } else {
    // A kind of candidates added to the spec needs a branch here, or building the tree ends in
    // this exception.
    throw core::VylBugException("Unreachable code.", nullptr);
  }
}

// The whole message of a failure: error reports and refused values may quote a value holding
// U+0000, where `what()` ends.
std::string messageOf(const std::exception& e) {
  // The caller holds just a `std::exception`, so the type is found at run time; the types with a
  // message of their own are tried before the general fallback.
  if (auto* error = dynamic_cast<const CliException*>(&e)) return error->message();
  if (auto* refused = dynamic_cast<const CommandSpec::Option::BadValue*>(&e)) return refused->message();
  // A file or directory that cannot be made or written: told as the other commands tell it.
  if (auto* failure = dynamic_cast<const std::system_error*>(&e)) return core::util::SafeFiles::describe(*failure);
  return core::wholeMessage(e);
}

// The raised form of a failed conversion: the library's usage errors of the option or argument.
UsageError invalidValue(const std::string& displayName, const std::string& reason) {
  // The name serves twice, in the text and as the parameter the error belongs to: "--port" with
  // the reason "not a number" reads `Invalid value for "--port": not a number`.
  return UsageError("Invalid value for \"" + displayName + "\": " + reason, displayName);
}

// For an argument, the same error as an argument that the command line left without a word.
UsageError missing(const std::string& displayName, bool isArgument) {
  return UsageError(isArgument ? commons::CommandLine::missingArgumentMessage(displayName) : "missing option " + displayName,
                    displayName);
}

}  // namespace

// One command of the spec tree; converts its values in `finalize` and applies itself in `run`.
class CliCommandRunner::SynthesizedRunCommand final : public commons::Command {
 public:
  // The root passes a `name` in place of the spec's own; subcommands use theirs. The base class is
  // initialized before `spec_`, so `spec` is still whole when its name and help are read; the body
  // must use `spec_`, since `spec` has been moved from by then.
  SynthesizedRunCommand(std::shared_ptr<const CommandSpec> spec, CliCommandRunner& runner,
                        std::optional<std::string> name = std::nullopt)
      : Command(name ? *name : spec->name, spec->helpText.value_or("")), spec_(std::move(spec)), runner_(runner) {
    hiddenFromHelp = spec_->hidden;
    // Lets a command that has subcommands be invoked alone; `run` then chooses between evaluating
    // it and showing its help.
    invokeWithoutSubcommand = true;
    for (const auto& option : spec_->options) registerOption(option);
    for (const auto& sub : spec_->subcommands) addSubcommand(std::make_unique<SynthesizedRunCommand>(sub, runner_));
  }

  // Set before `run`: the command invoked right after this one, if any.
  const commons::Command* invokedSubcommand = nullptr;

  // Turns the parsed words into `values_`, one entry per name in the order of registration, for
  // `run` to hand to the spec. Clearing first keeps a repeated call from adding to old values.
  void finalize() override {
    values_.clear();
    std::unordered_map<std::string, size_t> positions;
    for (const Registered& r : registered_) {
      Value value;
      switch (r.spec->kind()) {
        case core::command::CommandSpec::OptionKind::Flag: {
          auto& flag = static_cast<const CommandSpec::Flag&>(*r.spec);
          std::vector<std::string> raw;
          // A flag that was not given yields an empty list, which still goes through `convert`, so
          // `transformAll` decides what its absence means.
          for (const auto& occurrence : r.option->occurrences) raw.push_back(occurrence.value);
          value = convert(raw, *flag.transformEach, *flag.transformAll, r.option->primaryName(), false);
          break;
        }
        case core::command::CommandSpec::OptionKind::BooleanFlag: {
          auto& flag = static_cast<const CommandSpec::BooleanFlag&>(*r.spec);
          if (!r.option->occurrences.empty()) {
            // The last occurrence wins, and any value but "true" counts as false.
            value = Value::ofBoolean(r.option->occurrences.back().value == "true");
          } else if (flag.defaultValue) {
            value = Value::ofBoolean(*flag.defaultValue);
          }
          // With neither an occurrence nor a default, `value` stays as constructed and is still
          // recorded under the option's name.
          break;
        }
        case core::command::CommandSpec::OptionKind::CountedFlag:
          // Three occurrences give 3, and an absent flag gives 0 rather than no value.
          value = Value::ofInt(static_cast<int64_t>(r.option->occurrences.size()));
          break;
        case core::command::CommandSpec::OptionKind::Argument: {
          auto& argument = static_cast<const CommandSpec::Argument&>(*r.spec);
          value = convert(r.argument->values, *argument.transformEach, *argument.transformAll, argument.name, true);
          break;
        }
      }
      // An argument of an option's name takes that option's place.
      auto [at, added] = positions.emplace(r.spec->name, values_.size());
      // The index was taken before the insertion, so it is where a new entry lands. If an option
      // `x` sits at 0 and an argument `x` follows, `emplace` leaves the 0 in place and the
      // argument's value overwrites entry 0, keeping its position.
      if (added) {
        values_.emplace_back(r.spec->name, value);
      } else {
        values_[at->second].second = value;
      }
    }
  }

  // Applies this level to the state its parent left in `runner_.lastState_` and leaves its own
  // state there for the next level. Hence the commands of a path must run from the root down, and
  // only the last one evaluates and writes.
  void run() override {
    // Asking for the completion script must not apply the spec, so the level above it does
    // nothing.
    if (dynamic_cast<const CompletionScriptCommand*>(invokedSubcommand)) return;
    // Null for the first level, as `evalCmdCallback` clears the state beforehand. The pointer
    // leads into `lastState_` itself, so that is overwritten only once `apply` has returned.
    const CommandSpec::State* parent = runner_.lastState_ ? &*runner_.lastState_ : nullptr;
    CommandSpec::State state = (*spec_->apply)(values_, parent);
    runner_.lastState_ = state;
    if (invokedSubcommand) return;
    if (!spec_->subcommands.empty() && spec_->noOp) throw HelpAsError{this};
    CommandSpec::Result result = state.evaluate();
    // The main output goes out before the files, so it has already been written when one of the
    // files is refused.
    runner_.writeOutput(result.outputBytes);
    runner_.writeMultipleFileOutput(result.outputFiles);
  }

  // A `noOp` command run without a subcommand: its help, as an error.
  struct HelpAsError {
    // Not owned: the handler formats this command's help, so the tree has to be alive when the
    // error is caught.
    const commons::Command* command;
  };

 private:
  // Ties a spec option to the library object that receives its words. `argument` is set for the
  // kind Argument and `option` for the other kinds; `finalize` picks the one to follow by the same
  // kind.
  struct Registered {
    std::shared_ptr<const CommandSpec::Option> spec;
    commons::Option* option = nullptr;
    commons::Argument* argument = nullptr;
  };

  // Two options of one command under one name: only the first could ever be given, and help
  // would list both.
  void checkNamesFree(const commons::Option& option, const std::string& property) const {
    // Runs before the option is added, or it would find itself. Secondary names count as well: a
    // boolean flag `color` also claims `--no-color`, so another option of that name is refused.
    std::vector<std::string> names = option.names;
    names.insert(names.end(), option.secondaryNames.begin(), option.secondaryNames.end());
    for (const std::string& name : names) {
      const commons::Option* taken = findOption(name);
      if (!taken) continue;
      auto owner = specNames_.find(taken);
      // A taken name that did not come from the spec is no clash between two of its options, and
      // is let through here.
      if (owner == specNames_.end()) continue;
      throw CliException("Options `" + owner->second + "` and `" + property + "` of command `" + this->name() +
                             "` have the same name `" + name + "`.",
                         1);
    }
  }

  // Builds the library's counterpart of one spec option and keeps its address. The casts below
  // rest on `kind()` naming the real type, and the addresses have to stay valid while further
  // options are added.
  void registerOption(const std::shared_ptr<const CommandSpec::Option>& shared) {
    const CommandSpec::Option& option = *shared;
    Registered r{shared};
    switch (option.kind()) {
      case CommandSpec::OptionKind::Flag: {
        auto& flag = static_cast<const CommandSpec::Flag&>(option);
        commons::Option o;
        o.names = flag.getNames();
        o.metavar = flag.metavar.value_or("value");
        o.help = withDefault(flag.helpText.value_or(""), flag);
        o.hidden = flag.hidden;
        // Candidates and name check both need the finished option, so they come before the move
        // into `addOption`.
        setCandidates(flag.completionCandidates, o.completesFiles, o.completionChoices);
        checkNamesFree(o, option.name);
        r.option = &addOption(std::move(o));
        break;
      }
      case CommandSpec::OptionKind::BooleanFlag: {
        auto& flag = static_cast<const CommandSpec::BooleanFlag&>(option);
        commons::Option o = commons::flagOption(flag.getNames(), flag.helpText.value_or(""));
        o.secondaryNames = {"--no-" + flag.name};
        o.hidden = flag.hidden;
        checkNamesFree(o, option.name);
        r.option = &addOption(std::move(o));
        break;
      }
      case CommandSpec::OptionKind::CountedFlag: {
        auto& flag = static_cast<const CommandSpec::CountedFlag&>(option);
        commons::Option o = commons::flagOption(flag.getNames(), flag.helpText.value_or(""));
        o.hidden = flag.hidden;
        checkNamesFree(o, option.name);
        r.option = &addOption(std::move(o));
        break;
      }
      case CommandSpec::OptionKind::Argument: {
        auto& argument = static_cast<const CommandSpec::Argument&>(option);
        commons::Argument a;
        a.name = argument.name;
        a.help = argument.helpText.value_or("");
        // A repeated argument may be left out altogether; `transformAll` then receives an empty
        // list.
        a.minCount = argument.repeated ? 0 : 1;
        a.maxCount = argument.repeated ? -1 : 1;
        setCandidates(argument.completionCandidates, a.completesFiles, a.completionChoices);
        r.argument = &addArgument(std::move(a));
        break;
      }
    }
    // The key is the address of the stored option, known only after `addOption`. Arguments are not
    // entered, so one sharing an option's name is not refused but replaces its value in
    // `finalize`.
    if (r.option) specNames_.emplace(r.option, option.name);
    registered_.push_back(std::move(r));
  }

  const core::util::Uri& workingDirUri() {
    // Worked out at the first conversion and then kept. If the computation throws, the once-flag
    // stays unset and the next call tries again.
    std::call_once(workingDirOnce_,
                   [&] { workingDirUri_ = runner_.cliOptions().workingDirUri(); });
    return *workingDirUri_;
  }

  // Converts in two steps: `each` makes a value of every word, then `all` makes one value of the
  // list. Words "1" and "2" become two values and then a single result. Failures of either step
  // are retold under `displayName`.
  Value convert(const std::vector<std::string>& raw,
                const std::function<Value(const std::string&, const core::util::Uri&)>& each,
                const std::function<Value(const std::vector<Value>&, const core::util::Uri&)>& all,
                const std::string& displayName, bool isArgument) {
    std::vector<Value> converted;
    converted.reserve(raw.size());
    for (const std::string& word : raw) {
      try {
        converted.push_back(each(word, workingDirUri()));
      } catch (const CommandSpec::Option::BadValue& e) {
        throw invalidValue(displayName, messageOf(e));
      } catch (const CommandSpec::Option::MissingOption&) {
        throw missing(displayName, isArgument);
      } catch (UsageError& e) {
        // The transform may already have named a parameter, which is kept. The exception is caught
        // by non-const reference so that the bare `throw` passes on the amended object.
        if (e.paramName.empty()) e.paramName = displayName;
        throw;
      } catch (const std::bad_alloc&) {
        // Must stand before the `std::exception` handler, which would report running out of memory
        // as a bad value.
        throw;
      } catch (const std::exception& e) {
        throw invalidValue(displayName, messageOf(e));
      }
    }
    try {
      // Called for an empty list too. Other exceptions than these two leave unchanged and are
      // dealt with in `evalCmdCallback`.
      return all(converted, workingDirUri());
    } catch (const CommandSpec::Option::BadValue& e) {
      throw invalidValue(displayName, messageOf(e));
    } catch (const CommandSpec::Option::MissingOption&) {
      throw missing(displayName, isArgument);
    }
  }

  std::shared_ptr<const CommandSpec> spec_;
  // The runner outlives the tree, which exists only during `evalCmdCallback`.
  CliCommandRunner& runner_;
  std::vector<Registered> registered_;
  // The spec option that each registered library option was made from, by the latter.
  std::unordered_map<const commons::Option*, std::string> specNames_;
  // Filled by `finalize` and read by `run`.
  CommandSpec::OptionValues values_;
  std::once_flag workingDirOnce_;
  std::optional<core::util::Uri> workingDirUri_;
};

// The streams are borrowed: they are written to and flushed here, not closed.
CliCommandRunner::CliCommandRunner(commons::CliBaseOptions options, std::set<std::string> reservedFlagNames,
                                   std::set<std::string> reservedFlagShortNames, std::vector<std::string> args,
                                   std::FILE* outputStream, std::FILE* errStream)
    : CliCommand(std::move(options)),
      reservedFlagNames_(std::move(reservedFlagNames)),
      reservedFlagShortNames_(std::move(reservedFlagShortNames)),
      args_(std::move(args)),
      outputStream_(outputStream),
      errStream_(errStream) {}

CliCommandRunner::~CliCommandRunner() = default;

void CliCommandRunner::doRun() {
  core::EvaluatorBuilder builder = evaluatorBuilder();
  try {
    evalCmd(builder);
  } catch (...) {
    // The builder is closed on both ways out, here before the failure goes on to the caller.
    core::Closeables::closeQuietly(builder);
    throw;
  }
  core::Closeables::closeQuietly(builder);
}

void CliCommandRunner::evalCmd(core::EvaluatorBuilder& builder) {
  ClosingEvaluator closing{builder.build()};
  // Only the first source module is used. The callback runs inside this call, so the evaluator is
  // still open while the commands apply their states and write their results.
  closing.evaluator->evaluateCommand(core::ModuleSource::ofUri(cliOptions().normalizedSourceModules().at(0)),
                                     reservedFlagNames_, reservedFlagShortNames_,
                                     [this](const CommandSpec& spec) { evalCmdCallback(spec); });
}

// Builds the command tree for the spec, parses the arguments against it and runs the invoked
// commands. `shared` owns nothing: it is a pointer with an empty owner to the caller's spec, so
// neither it nor the tree may be kept after the return. Every failure but `std::bad_alloc` leaves
// as a `VylException`.
void CliCommandRunner::evalCmdCallback(const CommandSpec& spec) {
  // The tree lives only inside this call, so help and usage errors leave it as finished text.
  auto shared = std::shared_ptr<const CommandSpec>(std::shared_ptr<const CommandSpec>(), &spec);
  // Declared outside the `try`, because the handlers still format help and usage from the tree.
  std::unique_ptr<SynthesizedRunCommand> root;
  lastState_.reset();
  // The state holds values of the evaluation, which must not outlive it.
  struct ResetState {
    std::optional<CommandSpec::State>& state;
    // A destructor, so that the state is dropped on a throw as well as on a normal return.
    ~ResetState() { state.reset(); }
  } resetState{lastState_};
  // Packs finished text and an exit status as the cause of a `VylException`, the form in which it
  // passes out through the evaluator. One trailing newline is dropped.
  auto wrap = [](std::string message, int status) {
    if (!message.empty() && message.back() == '\n') message.pop_back();
    return core::VylException(message, std::make_exception_ptr(commons::PrintMessage{message, status}));
  };
  try {
    // Building the tree may refuse the spec (two options under one name), like any later failure.
    root = std::make_unique<SynthesizedRunCommand>(shared, *this,
                                                   cliOptions().normalizedSourceModules().at(0).toString());
    // Added to the root alone, not to the subcommands.
    root->addSubcommand(std::make_unique<CompletionScriptCommand>());
    root->helpBeforeErrors = true;
    std::vector<commons::Command*> path = commons::CommandLine::parse(*root, args_);
    // The path runs from the root to the innermost command, so the successor of each is the
    // subcommand it was invoked with. All links are set before the first `run`, which reads them;
    // the completion command has none and is skipped by the cast.
    for (size_t i = 0; i < path.size(); ++i) {
      if (auto* command = dynamic_cast<SynthesizedRunCommand*>(path[i])) {
        command->invokedSubcommand = i + 1 < path.size() ? path[i + 1] : nullptr;
      }
    }
    for (commons::Command* command : path) command->run();
  } catch (const core::VylException&) {
    // Already in its final form; without this handler the general one below would wrap it again.
    throw;
  } catch (const commons::PrintHelp& help) {
    // Help that was asked for ends with status 0, while help shown for lack of a subcommand ends
    // with 1.
    throw wrap(commons::CommandLine::formatHelp(*help.command), 0);
  } catch (const SynthesizedRunCommand::HelpAsError& help) {
    throw wrap(commons::CommandLine::formatHelp(*help.command), 1);
  } catch (const UsageError& error) {
    throw wrap(commons::CommandLine::formatUsageError(error, *root), 1);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // Option name clashes and refused output files arrive here, among others. The original
    // exception is kept as the cause, and an empty message is replaced so that the report is not
    // blank.
    std::string message = messageOf(e);
    throw core::VylException(message.empty() ? "An unnamed error occurred." : message, std::current_exception());
  }
}

void CliCommandRunner::writeOutput(const std::vector<uint8_t>& outputBytes) {
  if (outputBytes.empty()) return;
  // Written by length, so zero bytes in the output pass through.
  std::fwrite(outputBytes.data(), 1, outputBytes.size(), outputStream_);
  OutputUtils::flush(outputStream_);  // output that never arrived (a full disk) is a failure
}

// Checks and writes the entries one at a time, so files written before a refused entry stay on
// disk.
void CliCommandRunner::writeMultipleFileOutput(
    const std::vector<std::pair<std::string, std::shared_ptr<core::FileOutput>>>& outputFiles) {
  if (outputFiles.empty()) return;
  const fs::path& outputDir = cliOptions().normalizedWorkingDir();
  std::error_code ec;
  // A directory that does not exist yet is accepted, since it is created along with the first
  // file. The `ec` overloads answer false instead of throwing.
  if (fs::exists(outputDir, ec) && !fs::is_directory(outputDir, ec)) {
    throw CliException("Output path `" + outputDir.string() + "` exists and is not a directory.", 1);
  }
  // Compared by real path, so that a link inside the directory cannot lead a file outside it.
  fs::path realOutputDir = core::util::SafeFiles::realPath(outputDir);
  // From real path to the entry that claimed it. In `/w`, `a.txt` and `sub/../a.txt` both come to
  // `/w/a.txt`, so the second is refused instead of overwriting the first.
  std::map<fs::path, std::string> writtenFiles;
  for (const auto& [spec, fileOutput] : outputFiles) {
    OutputUtils::checkPathSpec(spec);
    fs::path specPath(spec);
    // `a.txt/` names the file a.txt, which is written and so is the name shown.
    fs::path resolved =
        IoUtils::normalWithoutTrailingSeparator(specPath.is_absolute() ? specPath : outputDir / specPath);
    fs::path real = core::util::SafeFiles::realPath(resolved);
    // An absolute entry is allowed as long as it lies inside; `../x` in `/w` comes to `/x` and is
    // refused.
    if (!core::SecurityManagers::pathStartsWith(real, realOutputDir)) {
      throw CliException("Output file conflict: `output.files` entry `\"" + spec + "\"` resolves to file path `" +
                             real.string() + "`, which is outside output directory `" + realOutputDir.string() +
                             "`.",
                         1);
    }
    if (auto earlier = writtenFiles.find(real); earlier != writtenFiles.end()) {
      throw CliException("Output file conflict: `output.files` entries `\"" + earlier->second + "\"` and `\"" + spec +
                             "\"` resolve to the same file path `" + real.string() + "`.",
                         1);
    }
    if (fs::is_directory(real, ec)) {
      throw CliException("Output file conflict: `output.files` entry `\"" + spec + "\"` resolves to file path `" +
                             real.string() + "`, which is a directory.",
                         1);
    }
    writtenFiles.emplace(real, spec);
    // Throws a `std::system_error` if the directory cannot be made, which `messageOf` puts into
    // words.
    if (real.has_parent_path()) fs::create_directories(real.parent_path());
    // Asked for only after the checks, so a refused entry's content is not fetched.
    std::vector<uint8_t> bytes = fileOutput->getBytes();
    core::util::SafeFiles::write(real, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // A relative entry is shown from the process's current directory, which may differ from the
    // output directory: `a.txt` in `/w/out`, run from `/w`, is shown as `out/a.txt`. It starts
    // from `resolved`, so links in the path keep their names.
    std::string shown =
        specPath.is_absolute() ? spec : IoUtils::relativize(resolved, IoUtils::getCurrentWorkingDir()).string();
    // The names go to the error stream, apart from the command's own output.
    OutputUtils::writeText(errStream_, shown + "\n");
    std::fflush(errStream_);
  }
}

}  // namespace vyl::cli
