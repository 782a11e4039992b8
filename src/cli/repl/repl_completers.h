// REPL completion: the command-word completer and the file-name completer for the argument of `:load`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::cli::repl {

// The line editor's settings that completion reads.
struct CompletionSettings {
  bool useForwardSlash = false;  // the separator is "/" even where the platform's is not
  bool autoParamSlash = true;    // a directory's value gets the separator appended
  bool autoRemoveSlash = true;   // that separator may be removed again after insertion
};

// The editing buffer as the line editor splits it for completion.
struct ParsedLine {
  std::string line;       // the whole buffer
  int wordIndex = 0;      // index of the word under the cursor, 0 for the first
  std::string word;       // that word
  size_t wordCursor = 0;  // the cursor's position within it
};

struct Candidate {
  std::string value;    // inserted into the line
  std::string display;  // shown in the list, possibly with ANSI styles
  std::optional<std::string> group;
  std::optional<std::string> description;
  std::optional<std::string> suffix;  // may be removed again after insertion
  std::optional<std::string> key;
  bool complete = true;  // accepting it ends the word
  int sortOrder = 0;

  bool operator==(const Candidate&) const = default;
};

class Completer {
 public:
  virtual ~Completer() = default;
  virtual void complete(const CompletionSettings& settings, const ParsedLine& line,
                        std::vector<Candidate>& candidates) const = 0;
};

// The seven command words, offered while the cursor is in the first word.
class CommandCompleter final : public Completer {
 public:
  static const CommandCompleter& instance();
  void complete(const CompletionSettings& settings, const ParsedLine& line,
                std::vector<Candidate>& candidates) const override;
};

// Lists one directory, relative to the working directory or to the home directory ("~/").
class ReplFileNameCompleter : public Completer {
 public:
  explicit ReplFileNameCompleter(std::filesystem::path workingDir) : workingDir_(std::move(workingDir)) {}
  void complete(const CompletionSettings& settings, const ParsedLine& line,
                std::vector<Candidate>& candidates) const override;

  static std::string getSeparator(bool useForwardSlash);
  static std::filesystem::path getUserHome();
  // A path that begins with "~" and a separator ("~/", "~bob/") as the directories it stands
  // for (the home directory, the directory `bob` beside it); nothing for any other path, or
  // when there is no home directory or nothing beside it.
  static std::optional<std::filesystem::path> expandTilde(std::string_view path, std::string_view separator);
  // The entry's name styled by its kind (link, directory, file) as ANSI text.
  static std::string getDisplay(const std::filesystem::path& entry, std::string_view separator);
  // The SGR parameters of a style key ("di", "ln", "ex", "fi"); empty for none.
  static std::string_view styleOf(std::string_view key);

 private:
  std::filesystem::path workingDir_;
};

// File names, but only while the user types the argument of `:load`.
class FileCompleter final : public ReplFileNameCompleter {
 public:
  using ReplFileNameCompleter::ReplFileNameCompleter;
  void complete(const CompletionSettings& settings, const ParsedLine& line,
                std::vector<Candidate>& candidates) const override;
};

}  // namespace vyl::cli::repl
