// `LineReader`: how the REPL loop reads lines: a line editor on a terminal, or plain lines from a pipe.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/repl/repl_completers.h"
#include "cli/repl/vyl_highlighter.h"

namespace vyl::cli::repl {

struct ReadResult {
  enum class Kind { Line, Interrupt, EndOfInput };
  Kind kind = Kind::EndOfInput;
  std::string line;  // the line read, or for an interrupt the text that was being edited
};

class LineReader {
 public:
  virtual ~LineReader() = default;
  virtual ReadResult readLine(const std::string& prompt) = 0;
  // Where the loop writes its output.
  virtual std::FILE* writer() = 0;
  virtual void clearScreen() = 0;
  virtual void flush() { std::fflush(writer()); }
  virtual void saveHistory() {}
  virtual void close() {}
};

// Lines from a stream that is not a terminal; the prompt is written so that a transcript reads
// like a session. Nothing is edited, completed or kept in a history.
class StreamLineReader final : public LineReader {
 public:
  StreamLineReader(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
  ReadResult readLine(const std::string& prompt) override;
  std::FILE* writer() override { return out_; }
  void clearScreen() override {}  // a pipe has no screen

 private:
  std::FILE* in_;
  std::FILE* out_;
};

// The terminal line editor (libedit): history kept in `historyFile`, completion by the given
// completers, ^C at the prompt reported as an interrupt. With a highlighter, the line being
// edited is repainted in its styles whenever the editor waits for a key.
class EditLineReader final : public LineReader {
 public:
  using Highlighter = StyledText (*)(std::string_view buffer);
  EditLineReader(std::filesystem::path historyFile, std::vector<std::shared_ptr<const Completer>> completers,
                 Highlighter highlighter = nullptr);
  ~EditLineReader() override;
  ReadResult readLine(const std::string& prompt) override;
  std::FILE* writer() override { return stdout; }
  void clearScreen() override;
  void saveHistory() override;
  void close() override;

  // The completion of the word under the cursor from the candidates, as the editor applies it:
  // the text to insert, and whether the candidates are to be listed instead.
  struct Completion {
    std::string insert;
    std::vector<const Candidate*> listed;
  };
  static Completion applyCandidates(const std::string& word, const std::vector<Candidate>& candidates);
  // The buffer split for completion at the cursor (words are separated by blanks).
  static ParsedLine parseLine(const std::string& buffer, size_t cursor);

  struct State;  // the editor's handles, reached from its callbacks

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vyl::cli::repl
