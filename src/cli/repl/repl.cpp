// The REPL's terminal loop: prompt, commands, requests to the server and their printed answers.
#include "cli/repl/repl.h"

#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "core/release.h"
#include "core/runtime/stack_trace_text.h"
#include "core/util/ansi_string_builder.h"
#include "core/util/io_utils.h"
#include "core/util/uri.h"

namespace vyl::cli::repl {

namespace fs = std::filesystem;
using core::repl::ReplRequest;
using core::repl::ReplResponse;

namespace {

// Strips every byte up to and including the space from both ends, so tabs, line breaks and other
// ASCII controls go too. The cast to `unsigned char` keeps UTF-8 bytes of 0x80 and above from
// comparing as negative and being cut off. Input of nothing but blanks gives an empty string,
// which `run` skips.
std::string trim(std::string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(start, end - start));
}

// The user's own input quoted in a message: a control in it (an ESC typed after ^V) would act on
// the terminal, so it shows as a visible character, as in error reports.
std::string showingControls(std::string_view text) {
  return core::runtime::ReportText::replaceControlsKeepingLineFeeds(text);
}

const std::string& versionText() { return core::Release::current().sourceCode.version; }

std::unique_ptr<LineReader> defaultReader(const fs::path& workingDir, bool color) {
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    // The command completer is a static object, so its `shared_ptr` gets a deleter that does
    // nothing; the default one would delete an object that was not allocated with `new`. The file
    // completer is owned normally.
    std::vector<std::shared_ptr<const Completer>> completers = {
        std::shared_ptr<const Completer>(&CommandCompleter::instance(), [](const Completer*) {}),
        std::make_shared<FileCompleter>(workingDir)};
    // Input is coloured only when output is.
    return std::make_unique<EditLineReader>(core::util::IoUtils::getVylHomeDir() / "repl-history",
                                            std::move(completers), color ? &VylHighlighter::highlight : nullptr);
  }
  return std::make_unique<StreamLineReader>(stdin, stdout);
}

}  // namespace

// A reader passed in is taken over and used as it is; only a null one leads to `defaultReader`, so
// the check for a terminal is skipped when the caller supplies its own.
Repl::Repl(fs::path workingDir, core::repl::ReplServer& server, bool color, std::unique_ptr<LineReader> reader)
    : server_(server), color_(color), reader_(reader ? std::move(reader) : defaultReader(workingDir, color)) {}

// The text is built on the first call, because the version is read at run time, and kept in a
// static; the returned view therefore stays valid after the call. `examplesText` does the same for
// the version in its link.
std::string_view Repl::welcomeText() {
  static const std::string text = "Welcome to Vyl " + versionText() +
                                  ".\n"
                                  "Type an expression to have it evaluated.\n"
                                  "Type `:help` or `:examples` for more information.";
  return text;
}

std::string_view Repl::helpText() {
  static const std::string text =
      "`<expr>`           Evaluate <expr> and print the result. `1 + 3`\n"
      "`<name> = <expr>`  Evaluate <expr> and assign the result to property <name>. `msg = \"howdy\"`\n"
      "`:clear`           Clear the screen.\n"
      "`:examples`        Show code examples (use copy and paste to run them).\n"
      "`:force <expr>`    Force eager evaluation of a value.\n"
      "`:help`            Show this help.\n"
      "`:load <file>`     Load <file> from local file system. `:load path/to/config.vyl`\n"
      "`:quit`            Quit this program.\n"
      "`:reset`           Reset the environment to its initial state.\n"
      "\n"
      "Tips:\n"
      "* Commands can be abbreviated. `:h`\n"
      "* Commands can be completed. `:<TAB>`\n"
      "* File paths can be completed. `:load <TAB>`\n"
      "* Expressions can be completed. `\"hello\".re<TAB>`\n"
      "* Multiple declarations and expressions can be evaluated at once. `a = 1; b = a + 2`\n"
      "* Incomplete input will be continued on the next line.\n"
      "* Multi-line programs can be copy-pasted into the REPL.\n";
  return text;
}

std::string_view Repl::examplesText() {
  static const std::string text =
      "Expressions:\n"
      "`2 + 3 * 4`\n"
      "\n"
      "Strings:\n"
      "`\"Hello, \" + \"World!\"`\n"
      "\n"
      "Properties:\n"
      "`timeout = 5.min; timeout`\n"
      "\n"
      "Objects:\n"
      "```pigeon {\n"
      "  name = \"Pigeon\"\n"
      "  fullName = \"\\(name) Bird\"\n"
      "  age = 42\n"
      "  address {\n"
      "    street = \"Landers St.\"\n"
      "  }\n"
      "}\n"
      "pigeon.fullName\n"
      "\n"
      "hobbies {\n"
      "  \"Swimming\"\n"
      "  \"Dancing\"\n"
      "  \"Surfing\"\n"
      "}\n"
      "hobbies[1]\n"
      "\n"
      "prices {\n"
      "  [\"Mango\"] = 1.5\n"
      "  [\"Orange\"] = 5\n"
      "  [\"Banana\"] = 2\n"
      "}\n"
      "prices[\"Banana\"]```\n"
      "\n"
      "Inheritance:\n"
      "```parrot = (pigeon) {\n"
      "  name = \"Parrot\"\n"
      "  age = 41\n"
      "}\n"
      ":force parrot```\n"
      "\n"
      "For more examples, see the Language Reference:\n"
      "\n"
      "https://vyl-lang.org/docs/" +
      versionText() +
      "/language-reference/index.html\n";
  return text;
}

// Each marker ends the current piece and flips between bold and normal, and the marker itself is
// left out. For example, "a `b` c" becomes "a ", bold on, "b", bold off, " c". The flip does not
// look at the marker's length, so markers must come in pairs or the rest of the text stays bold.
std::string Repl::highlightCode(std::string_view text) {
  std::string out;
  bool code = false;
  size_t start = 0;
  size_t i = 0;
  auto flush = [&](size_t end) {
    out.append(text.substr(start, end - start));
  };
  while (i < text.size()) {
    if (text[i] != '`') {
      ++i;
      continue;
    }
    flush(i);
    // Three backticks are tested first, else they would count as three single markers. `compare`
    // shortens the range at the end of the text, so a lone backtick in last place is simply one
    // marker.
    i += text.compare(i, 3, "```") == 0 ? 3 : 1;
    start = i;
    code = !code;
    out += code ? "\x1b[1m" : "\x1b[22m";
  }
  // The piece after the last marker has no marker behind it to flush it.
  flush(text.size());
  return out;
}

void Repl::printHighlighted(std::string_view text, bool lineBreak) {
  std::string highlighted = highlightCode(text);
  std::fwrite(highlighted.data(), 1, highlighted.size(), reader_->writer());
  if (lineBreak) std::fputc('\n', reader_->writer());
}

// Writes by length, so a U+0000 in the text does not cut it short. No backtick handling takes
// place here: a result that contains backticks must come out unchanged.
void Repl::printVerbatim(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), reader_->writer());
  if (!core::runtime::ReportText::endsWithLineBreak(text)) std::fputc('\n', reader_->writer());  // reports end in a line break of their own
}

// The counter is raised after use, so the first id is "vyl0". The prompt shows the same counter
// before it is raised, which makes the number in the prompt the id of the request that its input
// will send.
std::string Repl::nextRequestId() { return "vyl" + std::to_string(requestCounter_++); }

void Repl::run() {
  std::error_code ec;
  // The overload with an error code does not throw when the removal fails, and a missing file is
  // no error; the result is ignored either way.
  fs::remove(core::util::IoUtils::getVylHomeDir() / "repl-history.bin", ec);
  // A failure in the loop is held here so that the history is saved and the reader closed before
  // it travels on to the caller.
  std::exception_ptr failure;
  try {
    printHighlighted(welcomeText());
    printHighlighted("");
    while (!quit_) {
      core::util::AnsiStringBuilder prompt(color_);
      prompt.append(core::util::AnsiStringBuilder::AnsiCode::FAINT, "vyl" + std::to_string(requestCounter_) + "> ");
      // Output still buffered from the last answer must be on the screen before the reader shows
      // the next prompt.
      reader_->flush();
      ReadResult read = reader_->readLine(prompt.toString());
      switch (read.kind) {
        case ReadResult::Kind::Line: {
          // Any line, even a blank one, cancels a first ^C, so only two interrupts in a row leave
          // the program.
          pendingInterrupt_ = false;
          std::string text = trim(read.line);
          if (text.empty()) break;
          if (text.front() == ':') {
            runCommand(text);
          } else {
            evaluate(text, false);
          }
          break;
        }
        case ReadResult::Kind::Interrupt:
          // An interrupt with text in the buffer only abandons that text and does not count
          // towards quitting. With an empty buffer the first one prints the hint and the second
          // one quits.
          if (!read.line.empty()) {
            pendingInterrupt_ = false;
          } else if (pendingInterrupt_) {
            quit_ = true;
          } else {
            pendingInterrupt_ = true;
            printHighlighted("(To exit, press ^C again or ^D or type :quit)");
          }
          break;
        case ReadResult::Kind::EndOfInput:
          pendingInterrupt_ = false;
          // The end of input takes the same path as a typed `:quit`, so the loop ends through
          // `quit_` and the steps after it still run.
          runCommand(":quit");
          break;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // From here on the order matters: output is flushed and the history saved while the reader is
  // still open. Saving and closing have separate `try` blocks, so a failed save does not prevent
  // the close, and neither can replace the failure kept from the loop.
  reader_->flush();
  try {
    reader_->saveHistory();
  } catch (...) {  // a history that cannot be saved is not worth a failure
  }
  try {
    reader_->close();
  } catch (...) {
  }
  if (failure) std::rethrow_exception(failure);
}

// Resolves an abbreviation and runs the command only if exactly one word matches. The seven words
// start with different letters, so one letter is enough (`:q` is `:quit`); the question is asked
// only when no letter follows the colon, and it then lists all seven. A new command that shares a
// first letter would make that abbreviation ambiguous.
void Repl::runCommand(const std::string& text) {
  std::vector<ParsedCommand> candidates = getMatchingCommands(text);
  if (candidates.empty()) {
    printHighlighted("Unknown command: `" + showingControls(text.substr(1)) + "`");
  } else if (candidates.size() > 1) {
    printHighlighted("Which of the following did you mean?  ", false);
    std::string words;
    for (const ParsedCommand& c : candidates) {
      if (!words.empty()) words += "  ";
      words += "`:" + std::string(commandWord(c.type)) + "`";
    }
    printHighlighted(words);
  } else {
    runCommand(candidates.front());
  }
}

void Repl::runCommand(const ParsedCommand& command) {
  switch (command.type) {
    case Command::Clear:
      reader_->clearScreen();
      reader_->flush();
      break;
    case Command::Examples: printHighlighted(examplesText()); break;
    case Command::Force: evaluate(command.arg, true); break;
    case Command::Help: printHighlighted(helpText()); break;
    case Command::Load: {
      // Declared outside the `try` so that the request is sent after it. The handlers then cover
      // only the conversion of the path, and a failure from the server is not mistaken for a bad
      // path. A rejected path also uses up no request number.
      core::util::Uri uri;
      try {
        // A path from the home directory, as the completion offers it ("~/config.vyl").
        std::string sep = ReplFileNameCompleter::getSeparator(false);
        std::optional<fs::path> expanded = ReplFileNameCompleter::expandTilde(command.arg, sep);
        uri = core::util::IoUtils::toUri(expanded ? expanded->string() : command.arg);
      } catch (const core::util::UriSyntaxException& e) {
        // A path that is no URI is bad input, not a failure. The message quotes the input,
        // which may hold U+0000, where `what()` ends.
        printVerbatim(showingControls(e.message()));
        break;
      } catch (const std::exception& e) {
        printVerbatim(showingControls(e.what()));
        break;
      }
      printResponses(ReplRequest::Load(nextRequestId(), uri));
      break;
    }
    // Only sets the flag; `run` tests it before the next prompt and then does its closing steps.
    case Command::Quit: quit_ = true; break;
    case Command::Reset:
      // The reset request takes a number like any other, so the counter must be set to zero after
      // it; the next prompt is then "vyl0> ". The server's answer is not printed.
      server_.handleRequest(ReplRequest::Reset(nextRequestId()));
      reader_->clearScreen();
      reader_->flush();
      requestCounter_ = 0;
      break;
  }
}

void Repl::evaluate(const std::string& text, bool forceResults) {
  printResponses(ReplRequest::Eval(nextRequestId(), text, false, forceResults));
}

// Prints the answers in the order the server returns them. An evaluation error is an ordinary
// answer and the session goes on, while an internal error or an unexpected kind throws, which ends
// the loop in `run`.
void Repl::printResponses(const ReplRequest& request) {
  for (const auto& response : server_.handleRequest(request)) {
    switch (response->kind()) {
      case ReplResponse::Kind::EvalSuccess:
      case ReplResponse::Kind::EvalError:
        printVerbatim(response->text());
        break;
      case ReplResponse::Kind::InternalError:
        // The cast relies on the kind just tested. The original exception is thrown again, so the
        // caller of `run` sees its own type.
        std::rethrow_exception(static_cast<const ReplResponse::InternalError&>(*response).getCause());
      default:
        throw std::logic_error("Unexpected response: " + response->toString());
    }
  }
}

}  // namespace vyl::cli::repl
