// `StyledText` (characters with display styles, to and from ANSI text) and `VylHighlighter`, which colours the editing buffer as source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyl::cli::repl {

// Runs of characters that share one style; the style is the SGR parameter list in force
// ("" for the default style).
class StyledText {
 public:
  struct Run {
    std::string text;
    std::string style;
    bool operator==(const Run&) const = default;
  };

  // Escape sequences set the style of what follows them and are dropped; other characters
  // (tabs included) are kept one for one.
  static StyledText fromAnsi(std::string_view ansi);

  const std::vector<Run>& runs() const { return runs_; }
  // The characters without their styles.
  std::string plain() const;
  std::string toAnsi() const;
  void append(std::string_view text, const std::string& style);

 private:
  std::vector<Run> runs_;
};

class VylHighlighter {
 public:
  // The buffer lexed and coloured as source; a buffer the lexer rejects comes back unstyled.
  static StyledText highlight(std::string_view buffer);
};

}  // namespace vyl::cli::repl
