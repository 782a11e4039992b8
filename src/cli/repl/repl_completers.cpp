// Command-word and file-name completion at the REPL prompt.
#include "cli/repl/repl_completers.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "cli/repl/repl_commands.h"
#include "core/util/utf8_append.h"

namespace vyl::cli::repl {

namespace fs = std::filesystem;

namespace {

std::vector<Candidate> makeCommandCandidates() {
  std::vector<Candidate> result;
  for (Command command : kAllCommands) {
    std::string word = ":" + std::string(commandWord(command));
    // The value includes the colon because it stands for the whole first word, not just the
    // letters after it.
    result.push_back(Candidate{word, word, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, 0});
  }
  return result;
}

std::string styled(std::string_view text, std::string_view sgr) {
  // An empty style adds no sequences at all, so plain files are listed without a needless reset.
  if (sgr.empty()) return std::string(text);
  return "\x1b[" + std::string(sgr) + "m" + std::string(text) + "\x1b[0m";
}

// A file name as the list may show it: a control character in it would act on the terminal
// (ESC starts a control sequence), so it is shown in caret notation (^[), as the editor shows it
// once inserted; a C1 control, which some terminals also obey, is shown as "?".
std::string visibleName(std::string_view name) {
  std::string out;
  core::util::forEachCodePoint(name, [&](size_t at, size_t length, char32_t cp) {
    if (cp < 0x20 || cp == 0x7F) {
      out += '^';
      // Flipping bit 0x40 gives the caret letter: ESC, 0x1B, becomes 0x5B, "[", and DEL, 0x7F,
      // becomes 0x3F, "?".
      out += static_cast<char>(cp ^ 0x40);
    } else if (cp >= 0x80 && cp <= 0x9F) {
      out += '?';
    } else {
      out.append(name.substr(at, length));
    }
  });
  return out;
}

}  // namespace

const CommandCompleter& CommandCompleter::instance() {
  static const CommandCompleter completer;
  return completer;
}

void CommandCompleter::complete(const CompletionSettings&, const ParsedLine& line,
                                std::vector<Candidate>& candidates) const {
  // Built once and copied into each result, as the words do not change while the program runs.
  static const std::vector<Candidate> commands = makeCommandCandidates();
  if (line.wordIndex != 0) return;
  candidates.insert(candidates.end(), commands.begin(), commands.end());
}

void FileCompleter::complete(const CompletionSettings& settings, const ParsedLine& line,
                             std::vector<Candidate>& candidates) const {
  // Uses the same matching as command execution, so an abbreviation such as ":l " also gets file
  // names. Whitespace after the word is required: in ":load" the cursor is still in the command
  // word.
  for (const ParsedCommand& command : getMatchingCommands(line.line)) {
    if (command.type == Command::Load && !command.ws.empty()) {
      ReplFileNameCompleter::complete(settings, line, candidates);
      return;
    }
  }
}

std::string ReplFileNameCompleter::getSeparator(bool useForwardSlash) {
  if (useForwardSlash) return "/";
  return std::string(1, static_cast<char>(fs::path::preferred_separator));
}

fs::path ReplFileNameCompleter::getUserHome() {
  // Without HOME (or with an empty one) the account's own directory, as the shell expands ~ and
  // as the language home directory is found.
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
  return fs::path();
}

std::optional<fs::path> ReplFileNameCompleter::expandTilde(std::string_view path, std::string_view separator) {
  if (!path.starts_with('~')) return std::nullopt;
  // Without a separator the name after "~" may still be incomplete, so a bare "~" or "~bob" is not
  // expanded.
  size_t end = path.find(separator);
  if (end == std::string_view::npos) return std::nullopt;
  fs::path home = getUserHome();
  if (home.empty()) return std::nullopt;
  // With the home directory /home/ann, "~/x" has its separator at 1 and gives /home/ann/x;
  // "~bob/x" goes on to the last line and gives /home/bob/x.
  if (end == 1) return home / path.substr(1 + separator.size());
  if (!home.has_parent_path() || home.parent_path() == home) return std::nullopt;  // no place beside it
  return home.parent_path() / path.substr(1);
}

std::string_view ReplFileNameCompleter::styleOf(std::string_view key) {
  if (key == "di") return "1;91";
  if (key == "ln") return "1;96";
  if (key == "ex") return "1;92";
  return "";
}

std::string ReplFileNameCompleter::getDisplay(const fs::path& entry, std::string_view separator) {
  std::string name = visibleName(entry.filename().string());
  std::error_code ec;
  // Links are tested first because `is_directory` follows them; a link to a directory would
  // otherwise be shown as a directory.
  if (fs::is_symlink(fs::symlink_status(entry, ec))) return styled(name, styleOf("ln")) + "@";
  if (fs::is_directory(entry, ec)) return styled(name, styleOf("di")) + std::string(separator);
  if (fs::is_regular_file(entry, ec)) return styled(name, styleOf("fi"));
  return name;
}

void ReplFileNameCompleter::complete(const CompletionSettings& settings, const ParsedLine& line,
                                     std::vector<Candidate>& candidates) const {
  // Only the part before the cursor decides which directory is listed.
  std::string buffer = line.word.substr(0, std::min(line.wordCursor, line.word.size()));
  std::string sep = getSeparator(settings.useForwardSlash);
  std::string prefix;
  fs::path dir;
  size_t last = buffer.rfind(sep);
  if (last != std::string::npos) {
    // For "src/ma" the prefix is "src/" and the directory is `src` under the working directory.
    // The "ma" is not used to filter here: all names that are not hidden become candidates.
    prefix = buffer.substr(0, last + sep.size());
    if (prefix.starts_with("~")) {
      std::optional<fs::path> expanded = expandTilde(prefix, sep);
      if (!expanded) return;
      dir = *expanded;
    } else {
      dir = workingDir_ / prefix;  // an absolute prefix stands for itself
    }
  } else {
    dir = workingDir_;
  }
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;  // completion never reports an error
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path& entry = it->path();
    std::string name = entry.filename().string();
    if (name.empty() || name.front() == '.') continue;  // hidden
    Candidate candidate;
    // The prefix is kept as typed, so "~/" stays in the line although the expanded directory was
    // read. `:load` expands it again when it runs.
    candidate.value = prefix + name;
    // A separate error code keeps a failed check of one entry apart from the iteration's own; such
    // an entry is offered as a plain name.
    std::error_code kindError;
    if (fs::is_directory(entry, kindError)) {
      if (settings.autoParamSlash) candidate.value += sep;
      if (settings.autoRemoveSlash) candidate.suffix = sep;
      // A directory does not end the word, so the user can go on typing the path below it.
      candidate.complete = false;
    }
    candidate.display = getDisplay(entry, sep);
    candidates.push_back(std::move(candidate));
  }
}

}  // namespace vyl::cli::repl
