// `Repl`: the interactive front end: reads lines, runs `:` commands, sends source input to the REPL server and prints the answers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "cli/repl/line_reader.h"
#include "cli/repl/repl_commands.h"
#include "core/repl/repl_server.h"

namespace vyl::cli::repl {

class Repl {
 public:
  // Without a reader, the terminal's line editor is used when standard input and output are
  // terminals, else plain lines from standard input.
  Repl(std::filesystem::path workingDir, core::repl::ReplServer& server, bool color,
       std::unique_ptr<LineReader> reader = nullptr);
  // Returns when the user quits; a failure that escapes ends the loop and leaves here.
  void run();

  // Text between backtick markers (three backticks or one) in bold.
  static std::string highlightCode(std::string_view text);
  static std::string_view welcomeText();
  static std::string_view helpText();
  static std::string_view examplesText();

 private:
  std::string nextRequestId();
  void runCommand(const std::string& text);
  void runCommand(const ParsedCommand& command);
  void evaluate(const std::string& text, bool forceResults);
  void printResponses(const core::repl::ReplRequest& request);
  // A text of the REPL's own, with its code pieces in bold.
  void printHighlighted(std::string_view text, bool lineBreak = true);
  // A result or report, exactly as the server wrote it.
  void printVerbatim(std::string_view text);

  core::repl::ReplServer& server_;
  bool color_;
  std::unique_ptr<LineReader> reader_;
  int32_t requestCounter_ = 0;
  bool quit_ = false;
  bool pendingInterrupt_ = false;
};

}  // namespace vyl::cli::repl
