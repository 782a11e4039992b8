// The command-line parser: the walk over the words, argument files, help pages and the main entry.
#include "cli/commons/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/commons/cli_exception.h"
#include "core/runtime/stack_trace_text.h"
#include "core/util/string_similarity.h"
#include "core/util/utf8_append.h"

namespace vyl::cli::commons {

std::string Option::displayNames() const {
  std::string result;
  for (const std::string& n : names) {
    if (!result.empty()) result += ", ";
    result += n;
  }
  return result;
}

const std::string& Option::primaryName() const {
  for (const std::string& n : names)
    if (n.starts_with("--")) return n;
  return names.front();
}

bool Option::hasName(const std::string& name) const {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

Command::Command(std::string name, std::string shortHelp) : name_(std::move(name)), shortHelp_(std::move(shortHelp)) {}

Command::~Command() = default;

Option& Command::addOption(Option option) {
  options_.push_back(std::make_unique<Option>(std::move(option)));
  Option* added = options_.back().get();
  if (indexed_) indexNames(added);
  return *added;
}

void Command::indexNames(Option* option) const {
  for (const std::string& name : option->names) optionsByName_.emplace(name, option);
  for (const std::string& name : option->secondaryNames) optionsByName_.emplace(name, option);
}

Argument& Command::addArgument(Argument argument) {
  arguments_.push_back(std::make_unique<Argument>(std::move(argument)));
  return *arguments_.back();
}

Command& Command::addSubcommand(std::unique_ptr<Command> command) {
  command->parent_ = this;
  subcommands_.push_back(std::move(command));
  return *subcommands_.back();
}

std::string Command::commandPath() const { return parent_ ? parent_->commandPath() + " " + name_ : name_; }

bool Command::argumentFilesEnabled() const {
  switch (argumentFiles) {
    case ArgumentFiles::On:
      return true;
    case ArgumentFiles::Off:
      return false;
    case ArgumentFiles::Inherit:
      return parent_ && parent_->argumentFilesEnabled();
  }
  return false;
}

Option* Command::findOption(const std::string& name) const {
  if (!indexed_) {
    // In the order declared, so that a name stays with the first option that has it.
    optionsByName_.reserve(options_.size() * 2);
    for (const auto& option : options_) indexNames(option.get());
    indexed_ = true;
  }
  auto found = optionsByName_.find(name);
  return found == optionsByName_.end() ? nullptr : found->second;
}

Command* Command::findSubcommand(const std::string& name) const {
  for (const auto& command : subcommands_)
    if (command->name() == name) return command.get();
  return nullptr;
}

std::vector<std::string> Command::suggestions(const std::string& word, const std::vector<std::string>& candidates) const {
  std::vector<std::string> result;
  for (const std::string& candidate : candidates) {
    std::u16string a(word.begin(), word.end()), b(candidate.begin(), candidate.end());
    if (core::util::StringSimilarity().similarity(a, b) > 0.8) result.push_back(candidate);
  }
  return result;
}

namespace CommandLine {

namespace {

bool isHelpName(const Command& command, const std::string& word) {
  return command.builtInHelp && (word == "-h" || word == "--help");
}

std::vector<std::string> optionCandidates(const Command& command) {
  std::vector<std::string> result;
  for (const auto& option : command.options()) {
    if (option->hidden) continue;
    for (const std::string& n : option->names) result.push_back(n);
    for (const std::string& n : option->secondaryNames) result.push_back(n);
  }
  if (command.builtInHelp) {
    result.push_back("-h");
    result.push_back("--help");
  }
  return result;
}

std::string joinList(const std::vector<std::string>& items) {
  std::string result;
  for (const std::string& item : items) {
    if (!result.empty()) result += ", ";
    result += item;
  }
  return result;
}

[[noreturn]] void noSuchOption(const Command& command, const std::string& name) {
  std::string message = "no such option " + name;
  std::vector<std::string> possible = command.suggestions(name, optionCandidates(command));
  if (possible.size() == 1) {
    message += ". Did you mean " + possible.front() + "?";
  } else if (!possible.empty()) {
    message += ". (Possible options: " + joinList(possible) + ")";
  }
  UsageError error(message, name);
  error.command = &command;
  throw error;
}

[[noreturn]] void noSuchSubcommand(const Command& command, const std::string& name) {
  std::vector<std::string> candidates;
  for (const auto& sub : command.subcommands()) candidates.push_back(sub->name());
  std::string message = "no such subcommand " + name;
  std::vector<std::string> possible = command.suggestions(name, candidates);
  if (possible.size() == 1) {
    message += ". Did you mean " + possible.front() + "?";
  } else if (!possible.empty()) {
    message += ". (Possible subcommands: " + joinList(possible) + ")";
  }
  UsageError error(message);
  error.command = &command;
  throw error;
}

std::string upperName(const std::string& name) {
  std::string result;
  for (char c : name) result += static_cast<char>(c == '-' ? '_' : std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Hands the positional words of one command to its arguments, in declaration order.
void assignArguments(Command& command, std::vector<std::string>& words) {
  size_t next = 0;
  const auto& arguments = command.arguments();
  for (size_t i = 0; i < arguments.size(); ++i) {
    Argument& argument = *arguments[i];
    // Room that the later arguments need at least.
    size_t reserved = 0;
    for (size_t j = i + 1; j < arguments.size(); ++j) reserved += static_cast<size_t>(arguments[j]->minCount);
    size_t remaining = words.size() - next;
    size_t available = remaining > reserved ? remaining - reserved : 0;
    size_t take = argument.maxCount < 0 ? available : std::min(available, static_cast<size_t>(argument.maxCount));
    // Too few words for all: each argument still takes what it needs while words last, so
    // the one reported missing is the first that got none, not one that was given.
    take = std::max(take, std::min(remaining, static_cast<size_t>(argument.minCount)));
    if (take < static_cast<size_t>(argument.minCount)) {
      UsageError error(missingArgumentMessage(argument.name), argument.name);
      error.command = &command;
      throw error;
    }
    argument.values.assign(words.begin() + static_cast<ptrdiff_t>(next),
                           words.begin() + static_cast<ptrdiff_t>(next + take));
    next += take;
  }
  if (next < words.size()) {
    std::string extra;
    for (size_t i = next; i < words.size(); ++i) extra += (extra.empty() ? "" : " ") + words[i];
    UsageError error(std::string(words.size() - next == 1 ? "got unexpected extra argument" :
                                                            "got unexpected extra arguments") +
                     " (" + extra + ")");
    error.command = &command;
    throw error;
  }
}

// One word still to parse, with the argument files it was read from, outermost first.
struct Word {
  std::string text;
  std::shared_ptr<const std::vector<std::filesystem::path>> files;
};

// The words of the argument file that `word` names. A file met again inside its own words
// would expand for ever: that is a usage error.
std::vector<Word> readArgumentFile(const Command& command, const Word& word) {
  std::string path = word.text.substr(1);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    UsageError error(path + " not found");
    error.command = &command;
    throw error;
  }
  std::error_code ec;
  std::filesystem::path identity = std::filesystem::weakly_canonical(path, ec);
  if (ec) identity = std::filesystem::absolute(path, ec).lexically_normal();
  auto files = std::make_shared<std::vector<std::filesystem::path>>();
  if (word.files) *files = *word.files;
  if (std::find(files->begin(), files->end(), identity) != files->end()) {
    UsageError error("argument file " + path + " includes itself");
    error.command = &command;
    throw error;
  }
  files->push_back(identity);
  std::stringstream text;
  text << in.rdbuf();
  // A stream opens on a directory and then reads nothing: that is no empty argument file.
  std::error_code kind;
  bool directory = std::filesystem::is_directory(path, kind);
  if (directory || in.bad()) {
    UsageError error("argument file " + path + " cannot be read" + (directory ? ": Is a directory" : ""));
    error.command = &command;
    throw error;
  }
  std::vector<std::string> split;
  try {
    split = splitArgumentFile(text.str());
  } catch (const UsageError& e) {
    UsageError error("argument file " + path + ": " + e.what());
    error.command = &command;
    throw error;
  }
  std::vector<Word> words;
  for (std::string& w : split) words.push_back({std::move(w), files});
  return words;
}

}  // namespace

std::vector<std::string> splitArgumentFile(const std::string& text) {
  std::vector<std::string> words;
  std::string current;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < text.size()) {
        current += text[++i];
      } else {
        current += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      current += text[++i];
      inWord = true;
    } else if (c == '#' && !inWord) {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (inWord) words.push_back(current);
      current.clear();
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  // A quote left open would take the rest of the file, line ends included, into one word.
  if (quote) throw UsageError(std::string("a quote (") + quote + ") is never closed");
  if (inWord) words.push_back(current);
  return words;
}

namespace {

// The value of option `name` of `command`: the text attached to its word, else the next word.
std::string optionValue(Command& command, const std::string& name, std::optional<std::string> attached,
                        std::deque<Word>& words) {
  if (attached) return std::move(*attached);
  if (words.empty()) {
    UsageError error("option " + name + " requires a value", name);
    error.command = &command;
    throw error;
  }
  std::string value = std::move(words.front().text);
  words.pop_front();
  return value;
}

// The bytes of the letter that starts at `at` in a UTF-8 word: a short name may be any character
// of one UTF-16 unit, "-ö" as well as "-v". A byte that starts no sequence is a letter of its own.
size_t letterLength(const std::string& word, size_t at) {
  return std::min(core::util::utf8SequenceLength(static_cast<unsigned char>(word[at])), word.size() - at);
}

// A word such as "-vvv", "-sw", "-vn x" or "-vnx": short flags written together, the last of
// which may take a value (the rest of the word, or else the next word). Records the occurrences
// and answers true; answers false, recording nothing, when a letter names no option of a
// command that hands unknown options on as arguments.
bool takeShortOptionGroup(Command& command, const std::string& word, std::deque<Word>& words) {
  std::vector<std::pair<Option*, std::string>> taken;
  std::optional<std::string> value;
  for (size_t i = 1; i < word.size();) {
    size_t length = letterLength(word, i);
    std::string name = "-" + word.substr(i, length);
    if (isHelpName(command, name)) throw PrintHelp{&command};
    Option* option = command.findOption(name);
    if (!option) {
      if (command.treatUnknownOptionsAsArgs) return false;
      // A byte that is no whole letter names nothing; the word is then told as it was given.
      bool wholeLetter = length > 1 || static_cast<unsigned char>(word[i]) < 0x80;
      noSuchOption(command, wholeLetter ? name : word);
    }
    // An eager option acts as soon as it is met, as it would written alone: "-vx" shows the
    // version before the unknown "x" is looked at.
    if (option->eagerAction) option->eagerAction();
    taken.emplace_back(option, name);
    i += length;
    if (!option->isFlag) {
      if (i < word.size()) value = word.substr(i);
      break;
    }
  }
  for (auto& [option, name] : taken) {
    if (option->isFlag) {
      option->occurrences.push_back({name, "true"});
      continue;
    }
    option->occurrences.push_back({name, optionValue(command, name, std::move(value), words)});
  }
  return true;
}

// Whether `word` asks for the help of `command` as the walk would read it: "-h" or "--help",
// or short flags written together up to the help letter ("-vh", "-hv").
bool asksForHelp(const Command& command, const std::string& word) {
  if (isHelpName(command, word)) return true;
  if (!command.builtInHelp || word.size() < 3 || word[0] != '-' || word[1] == '-') return false;
  for (size_t i = 1; i < word.size();) {
    size_t length = letterLength(word, i);
    std::string name = "-" + word.substr(i, length);
    if (isHelpName(command, name)) return true;
    const Option* option = command.findOption(name);
    if (!option || !option->isFlag) return false;
    i += length;
  }
  return false;
}

// Whether option word `word` of `command` takes the word after it as its value: a long name
// without "=", or short flags written together whose last letter takes a value and ends the word.
bool takesNextWord(const Command& command, const std::string& word) {
  if (word.starts_with("--")) {
    if (word.find('=') != std::string::npos) return false;
    const Option* option = command.findOption(word);
    return option && !option->isFlag;
  }
  for (size_t i = 1; i < word.size();) {
    size_t length = letterLength(word, i);
    const Option* option = command.findOption("-" + word.substr(i, length));
    if (!option) return false;
    i += length;
    if (!option->isFlag) return i == word.size();
  }
  return false;
}

}  // namespace

std::vector<Command*> parse(Command& root, const std::vector<std::string>& args) {
  if (args.empty() && root.printHelpOnEmptyArgs) throw PrintHelp{&root};
  std::vector<Command*> path{&root};
  Command* command = &root;
  std::vector<std::string> positional;
  std::deque<Word> words;
  for (const std::string& arg : args) words.push_back({arg, nullptr});
  bool endOfOptions = false;
  // The usage error found in the part of the line of the last command on the path, if any.
  std::optional<UsageError> failure;
  // The subcommand named while the words before it are handed to the arguments of its parent.
  Command* entering = nullptr;
  try {
    while (!words.empty()) {
      Word next = std::move(words.front());
      words.pop_front();
      if (!endOfOptions && next.text.size() > 1 && next.text[0] == '@' && command->argumentFilesEnabled()) {
        std::vector<Word> expanded = readArgumentFile(*command, next);
        words.insert(words.begin(), std::make_move_iterator(expanded.begin()), std::make_move_iterator(expanded.end()));
        continue;
      }
      std::string word = std::move(next.text);
      if (!endOfOptions && word == "--") {
        endOfOptions = true;
        // A command that hands unknown options on hands "--" on too, so the words after it stay
        // arguments further on; before its first argument it only ends this command's options.
        if (command->treatUnknownOptionsAsArgs && !positional.empty()) positional.push_back(word);
        continue;
      }
      if (!endOfOptions && word.size() > 1 && word[0] == '-') {
        if (isHelpName(*command, word)) throw PrintHelp{command};
        std::string name = word;
        std::optional<std::string> attached;
        if (word.starts_with("--")) {
          size_t eq = word.find('=');
          if (eq != std::string::npos) {
            name = word.substr(0, eq);
            attached = word.substr(eq + 1);
          }
        } else if (size_t end = 1 + letterLength(word, 1); word.size() > end) {
          name = word.substr(0, end);
          attached = word.substr(end);
        }
        Option* option = command->findOption(name);
        // The built-in help is a flag like the declared ones: "-hs" is "-h -s", and "--help=x"
        // gives a value to an option that takes none.
        bool help = !option && isHelpName(*command, name);
        if (attached && !word.starts_with("--") && ((option && option->isFlag) || help)) {
          if (!takeShortOptionGroup(*command, word, words)) positional.push_back(word);
          continue;
        }
        if (help) {
          UsageError error("option " + name + " does not take a value", name);
          error.command = command;
          throw error;
        }
        if (!option) {
          if (command->treatUnknownOptionsAsArgs) {
            positional.push_back(word);
            continue;
          }
          noSuchOption(*command, word.starts_with("--") ? name : word);
        }
        // A value given to a flag is refused before the flag acts, the version flag's too.
        if (option->isFlag && attached) {
          UsageError error("option " + name + " does not take a value", name);
          error.command = command;
          throw error;
        }
        if (option->eagerAction) option->eagerAction();
        if (option->isFlag) {
          bool off = false;
          for (const std::string& n : option->secondaryNames) off = off || n == name;
          option->occurrences.push_back({name, off ? "false" : "true"});
          continue;
        }
        option->occurrences.push_back({name, optionValue(*command, name, std::move(attached), words)});
        continue;
      }
      if (!command->subcommands().empty()) {
        Command* sub = command->findSubcommand(word);
        // A command with arguments of its own takes the words that name no subcommand.
        if (!sub && (!positional.empty() || !command->arguments().empty())) {
          positional.push_back(word);
          continue;
        }
        if (!sub) noSuchSubcommand(*command, word);
        entering = sub;
        assignArguments(*command, positional);
        entering = nullptr;
        positional.clear();
        command = sub;
        path.push_back(command);
        continue;
      }
      positional.push_back(word);
    }
  } catch (const UsageError& error) {
    // A help request later on the line is answered before the error, with the help of the
    // command that it follows: the words after the error still name subcommands.
    if (root.helpBeforeErrors && !endOfOptions) {
      Command* asked = entering ? entering : command;
      for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i].text;
        if (word == "--") break;
        if (asksForHelp(*asked, word)) throw PrintHelp{asked};
        if (word.size() > 1 && word[0] == '-') {
          if (takesNextWord(*asked, word)) ++i;  // that word is a value, not a subcommand
          continue;
        }
        if (Command* sub = asked->findSubcommand(word)) asked = sub;
      }
    }
    failure = error;
  }
  if (!failure) {
    if (!command->subcommands().empty() && !command->invokeWithoutSubcommand) throw PrintHelp{command};
    try {
      assignArguments(*command, positional);
    } catch (const UsageError& error) {
      failure = error;
    }
  }
  // Commands are checked root first: the values of the commands before the one whose part of
  // the line is wrong are converted before that part is reported, so that their errors come first.
  for (Command* c : path) {
    if (failure && c == path.back()) throw *failure;
    try {
      c->finalize();
    } catch (UsageError& error) {
      if (!error.command) error.command = c;
      throw;
    }
  }
  return path;
}

std::string missingArgumentMessage(const std::string& name) { return "missing argument " + upperName(name); }

std::string formatUsage(const Command& command) {
  std::string usage = "Usage: " + command.commandPath();
  bool hasOptions = command.builtInHelp;
  for (const auto& option : command.options()) hasOptions = hasOptions || !option->hidden;
  if (hasOptions) usage += " [<options>]";
  for (const auto& argument : command.arguments()) {
    std::string name = "<" + argument->name + ">";
    if (argument->maxCount != 1) name += "...";
    usage += " " + (argument->minCount == 0 ? "[" + name + "]" : name);
  }
  if (!command.subcommands().empty()) usage += " <command> [<args>]...";
  return usage;
}

namespace {

// The columns that a UTF-8 text takes on a terminal: help is laid out by these, since a command
// module's names and texts may be in any script.
size_t displayWidth(const std::string& text) {
  return static_cast<size_t>(core::runtime::ReportText::displayWidth(std::string_view(text)));
}

// `text` followed by spaces up to `columns` columns.
std::string padded(std::string text, size_t columns) {
  size_t width = displayWidth(text);
  if (width < columns) text.append(columns - width, ' ');
  return text;
}

// Whether a line starts an item of a list: "- ", "* " or "+ ", or a number of up to nine digits
// followed by "." or ")" and a space ("1. ", "2) ").
bool isListItem(const std::string& line) {
  if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') return true;
  size_t digits = 0;
  while (digits < line.size() && digits < 10 && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  return digits >= 1 && digits <= 9 && line.size() >= digits + 2 && (line[digits] == '.' || line[digits] == ')') &&
         line[digits + 1] == ' ';
}

// The plain-terminal form of a help text (Markdown): paragraphs joined and wrapped, list items
// on lines of their own, fenced blocks verbatim without their fences, code marks dropped, and
// U+0085 a forced line break.
std::string renderMarkdown(const std::string& text, size_t indent, size_t width) {
  std::string pad(indent, ' ');
  std::string out;
  std::string paragraph;
  auto wrap = [&](const std::string& plain) {
    std::istringstream words(plain);
    std::string word;
    size_t column = indent;
    bool first = true;
    out += pad;
    while (words >> word) {
      size_t wordWidth = displayWidth(word);
      if (!first && column + 1 + wordWidth > width) {
        out += "\n" + pad;
        column = indent;
        first = true;
      }
      if (!first) {
        out += ' ';
        ++column;
      }
      out += word;
      column += wordWidth;
      first = false;
    }
    out += '\n';
  };
  auto flush = [&] {
    if (paragraph.empty()) return;
    size_t start = 0;
    for (size_t at; (at = paragraph.find("\xC2\x85", start)) != std::string::npos; start = at + 2)
      wrap(paragraph.substr(start, at - start));
    if (paragraph.find_first_not_of(' ', start) != std::string::npos) wrap(paragraph.substr(start));
    paragraph.clear();
  };
  auto dropCodeMarks = [](const std::string& line) {
    std::string plain;
    for (char c : line)
      if (c != '`') plain += c;
    return plain;
  };
  std::istringstream lines(text);
  std::string line;
  bool fenced = false;
  size_t fenceIndent = 0;  // the spaces before the opening fence, which its lines share
  bool pendingBlank = false;
  while (std::getline(lines, line)) {
    size_t indent = std::min(line.find_first_not_of(' '), line.size());
    std::string trimmed = line.substr(indent);
    if (trimmed.starts_with("```")) {
      flush();
      if (pendingBlank) out += "\n";
      pendingBlank = false;
      fenced = !fenced;
      fenceIndent = indent;
      continue;
    }
    if (fenced) {
      // A code block is shown as written: only the fence's own indentation is taken off.
      out += pad + line.substr(std::min(indent, fenceIndent)) + "\n";
      continue;
    }
    if (trimmed.empty()) {
      flush();
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) {
      out += "\n";
      pendingBlank = false;
    }
    bool listItem = isListItem(trimmed);
    if (listItem) flush();
    if (!paragraph.empty()) paragraph += ' ';
    paragraph += dropCodeMarks(listItem ? "  " + trimmed : trimmed);
  }
  flush();
  return out;
}

}  // namespace

std::string firstLine(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) return line.substr(start);
  }
  return {};
}

// A help text rendered at column 30, without the indentation of its first line.
std::string column30(const std::string& text) {
  std::string body = renderMarkdown(text, 30, 78);
  return body.size() > 30 ? body.substr(30) : "\n";
}

// One row of a list of options, arguments or commands: the text beside its term at column 30,
// or, when the term reaches that column, on the lines after it, so that no line runs past the
// width that the text is wrapped to.
std::string helpRow(const std::string& term, const std::string& text) {
  std::string row = "  " + term;
  if (displayWidth(row) + 2 <= 30) return padded(row, 30) + column30(text);
  return row + "\n" + renderMarkdown(text, 30, 78);
}

std::string formatHelp(const Command& command) {
  std::string out = formatUsage(command) + "\n";
  std::string help = command.helpText();
  if (!help.empty()) out += "\n" + renderMarkdown(help, 2, 78);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& option : command.options()) {
    if (option->hidden) continue;
    std::string names = option->displayNames();
    for (const std::string& off : option->secondaryNames) names += " / " + off;
    if (!option->isFlag) names += "=<" + option->metavar + ">";
    rows.emplace_back(names, option->help);
  }
  if (command.builtInHelp) rows.emplace_back("-h, --help", "Show this message and exit");
  if (!rows.empty()) {
    out += "\nOptions:\n";
    for (const auto& [names, text] : rows) out += helpRow(names, text);
  }
  if (!command.arguments().empty()) {
    bool anyHelp = false;
    for (const auto& argument : command.arguments()) anyHelp = anyHelp || !argument->help.empty();
    if (anyHelp) {
      out += "\nArguments:\n";
      for (const auto& argument : command.arguments()) out += helpRow("<" + argument->name + ">", argument->help);
    }
  }
  // A command whose subcommands are all hidden lists none, and shows no heading for them either.
  std::string commandRows;
  for (const auto& sub : command.subcommands()) {
    if (!sub->hiddenFromHelp) commandRows += helpRow(sub->name(), firstLine(sub->shortHelp()));
  }
  if (!commandRows.empty()) out += "\nCommands:\n" + commandRows;
  std::string epilog = command.helpEpilog();
  if (!epilog.empty()) out += "\n" + epilog + "\n";  // not wrapped: it ends in a link
  return out;
}

std::string formatUsageError(const UsageError& error, const Command& root) {
  const Command& command = error.command ? *error.command : root;
  std::string text = formatUsage(command) + "\n";
  if (command.builtInHelp) text += "\nFor detailed help, run \"" + command.commandPath() + " --help\"\n";
  return text + "\nError: " + error.message() + "\n";
}

void writeOutput(std::FILE* stream, std::string_view text) {
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  written = std::fflush(stream) == 0 && written && !std::ferror(stream);
  if (written) return;
  int error = errno ? errno : EIO;
  std::clearerr(stream);
  throw CliException(std::string("Cannot write the output: ") + std::strerror(error), 1);
}

int main(Command& root, const std::vector<std::string>& args) {
  try {
    // A command's `run` may ask for its help or raise a usage error of its own, too.
    for (Command* command : parse(root, args)) command->run();
  } catch (const PrintHelp& help) {
    writeOutput(stdout, formatHelp(*help.command));
    return 0;
  } catch (const PrintMessage& message) {
    std::string text = message.message + "\n";
    if (message.statusCode == 0) {
      writeOutput(stdout, text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    }
    return message.statusCode;
  } catch (const UsageError& error) {
    std::string text = formatUsageError(error, root);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return 1;
  }
  return 0;
}

}  // namespace CommandLine

}  // namespace vyl::cli::commons
