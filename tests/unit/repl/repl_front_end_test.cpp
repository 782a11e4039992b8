// The REPL front end's pieces: command matching, completion, input highlighting and code highlighting of its own texts.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../cli/cli_process.h"
#include "cli/repl/line_reader.h"
#include "cli/repl/repl.h"
#include "cli/repl/repl_commands.h"
#include "cli/repl/repl_completers.h"
#include "cli/repl/vyl_highlighter.h"

namespace vyl::cli::repl {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Flattens parsed commands to their text forms, so one comparison checks type, typed word,
// whitespace and argument together, and a mismatch prints readably.
std::vector<std::string> forms(const std::vector<ParsedCommand>& commands) {
  std::vector<std::string> result;
  for (const ParsedCommand& c : commands) result.push_back(c.toString());
  return result;
}

TEST(ReplCommandsTest, MatchesWordsByPrefix) {
  struct Case {
    std::string input;
    std::vector<std::string> expected;
  };
  // Expected result when no letters follow the colon: the empty word is a prefix of each command,
  // so all seven match in alphabetical order, with cmd and ws empty and the rest of the input in
  // arg.
  auto all = [](const std::string& arg) {
    std::vector<std::string> r;
    for (const char* w : {"clear", "examples", "force", "help", "load", "quit", "reset"}) {
      r.push_back(std::string("ParsedCommand(type=") + w + ", cmd=, ws=, arg=" + arg + ")");
    }
    return r;
  };
  // The word is the run of letters after the colon and must be a case-sensitive prefix of a
  // command. In ":l   file.vyl" that gives cmd "l", three spaces as ws and "file.vyl" as arg. A
  // digit ends the word, so ":load1" is load with argument "1", while ":loadfile" is one longer
  // word that matches nothing. The colon must be the first character.
  std::vector<Case> cases = {
      {":", all("")},
      {":1", all("1")},
      {":q", {"ParsedCommand(type=quit, cmd=q, ws=, arg=)"}},
      {":Q", {}},
      {":quitx", {}},
      {":l   file.vyl", {"ParsedCommand(type=load, cmd=l, ws=   , arg=file.vyl)"}},
      {":load a b", {"ParsedCommand(type=load, cmd=load, ws= , arg=a b)"}},
      {":load", {"ParsedCommand(type=load, cmd=load, ws=, arg=)"}},
      {":load x\ny", {"ParsedCommand(type=load, cmd=load, ws= , arg=x\ny)"}},
      {":load1", {"ParsedCommand(type=load, cmd=load, ws=, arg=1)"}},
      {":loadfile", {}},
      {"load", {}},
      {"", {}},
      {" :load", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(forms(getMatchingCommands(c.input)), c.expected) << c.input;
}

// Parses the buffer with the cursor at its end, as if Tab were pressed after the last character
// typed.
std::vector<Candidate> complete(const Completer& completer, const std::string& buffer) {
  std::vector<Candidate> candidates;
  completer.complete(CompletionSettings{}, EditLineReader::parseLine(buffer, buffer.size()), candidates);
  return candidates;
}

// Drops the order of the candidates, since directory listings come in no fixed order.
std::set<std::string> values(const std::vector<Candidate>& candidates) {
  std::set<std::string> result;
  for (const Candidate& c : candidates) result.insert(c.value);
  return result;
}

TEST(ReplCompletionTest, CommandWordsOnlyInTheFirstWord) {
  // "zz" begins no command, yet all of them are expected: the completer does not filter by the
  // typed word, which is left to applyCandidates.
  std::vector<Candidate> first = complete(CommandCompleter::instance(), "zz");
  std::vector<std::string> words;
  for (const Candidate& c : first) {
    words.push_back(c.value);
    EXPECT_EQ(c.display, c.value);
    EXPECT_TRUE(c.complete);
    EXPECT_FALSE(c.suffix);
  }
  EXPECT_EQ(words, (std::vector<std::string>{":clear", ":examples", ":force", ":help", ":load", ":quit", ":reset"}));
  EXPECT_TRUE(complete(CommandCompleter::instance(), ":load x").empty());
}

TEST(ReplCompletionTest, FileNamesAfterLoad) {
  TempDir dir;
  dir.write("a.vyl", "");
  dir.write(".hidden.vyl", "");
  dir.write("sub/file.vyl", "");
  // A link to a directory must be offered like a directory, so that completion can continue below
  // it.
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "link");
  FileCompleter completer(dir.path());

  std::vector<Candidate> top = complete(completer, ":load ");
  // The dot file is left out.
  EXPECT_EQ(values(top), (std::set<std::string>{"a.vyl", "sub/", "link/"}));
  for (const Candidate& c : top) {
    if (c.value == "a.vyl") {
      EXPECT_TRUE(c.complete);
      EXPECT_EQ(c.display, "a.vyl");
    } else {
      // An incomplete candidate gets no space after it, so the user can go on typing the path
      // below the directory.
      EXPECT_FALSE(c.complete);
      EXPECT_EQ(c.suffix, std::optional<std::string>("/"));
    }
    if (c.value == "sub/") EXPECT_EQ(c.display, "\x1b[1;91msub\x1b[0m/");
    if (c.value == "link/") EXPECT_EQ(c.display, "\x1b[1;96mlink\x1b[0m@");  // a link, listed as a directory
  }
  // The value repeats the directory part already typed, because it stands for the whole word and
  // not just its last path segment.
  EXPECT_EQ(values(complete(completer, ":load sub/fi")), (std::set<std::string>{"sub/file.vyl"}));
  // A bare colon is enough, as load is among the commands it matches. The "x" filters nothing out
  // here either.
  EXPECT_EQ(values(complete(completer, ": x")), (std::set<std::string>{"a.vyl", "sub/", "link/"}));
  // The cursor is still in the command word, so there is no file argument to complete yet.
  EXPECT_TRUE(complete(completer, ":l").empty());
  EXPECT_TRUE(complete(completer, " :load x").empty());
  // A directory that does not exist gives no candidates and no exception.
  EXPECT_TRUE(complete(completer, ":load missing/x").empty());
}

// A name is inserted as it is, but listed without the control characters that the terminal
// would act on.
TEST(ReplCompletionTest, ControlCharactersOfANameAreNotListedRaw) {
  TempDir dir;
  dir.write("evil\x1b[2Jx.vyl", "");
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the "2"
  // would become part of it. The bytes c2 9b are U+009B, a control character that terminals may
  // read like ESC [.
  dir.write("c1\xc2\x9b" "2J.vyl", "");
  FileCompleter completer(dir.path());
  std::vector<Candidate> listed = complete(completer, ":load ");
  EXPECT_EQ(values(listed), (std::set<std::string>{"evil\x1b[2Jx.vyl", "c1\xc2\x9b" "2J.vyl"}));
  std::set<std::string> displays;
  for (const Candidate& c : listed) displays.insert(c.display);
  // ESC turns into caret notation, and the two bytes of U+009B into a single question mark.
  EXPECT_EQ(displays, (std::set<std::string>{"evil^[[2Jx.vyl", "c1?2J.vyl"}));
}

TEST(ReplCompletionTest, TildeMeansTheHomeDirectory) {
  TempDir dir;
  dir.write("home/me/in-home.vyl", "");
  dir.write("home/bob/in-bob.vyl", "");
  const char* saved = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  std::string savedHome = saved ? saved : "";
  ::setenv("HOME", (dir.path() / "home/me").c_str(), 1);
  FileCompleter completer(dir.path());
  EXPECT_EQ(values(complete(completer, ":load ~/")), (std::set<std::string>{"~/in-home.vyl"}));
  // With HOME at home/me, "~bob" is found beside it, at home/bob. The value keeps the tilde form
  // as typed.
  EXPECT_EQ(values(complete(completer, ":load ~bob/")), (std::set<std::string>{"~bob/in-bob.vyl"}));
  // Without HOME, or with an empty one, ~ is the account's home directory.
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_TRUE(pw && pw->pw_dir);
  for (bool unset : {true, false}) {
    if (unset) ::unsetenv("HOME");
    else ::setenv("HOME", "", 1);
    EXPECT_EQ(ReplFileNameCompleter::getUserHome(), std::filesystem::path(pw->pw_dir)) << unset;
  }
  // The environment belongs to the whole process, so later tests would otherwise see the changed
  // HOME.
  if (saved) ::setenv("HOME", savedHome.c_str(), 1);
  else ::unsetenv("HOME");
}

TEST(ReplCompletionTest, EditorAppliesTheCandidates) {
  std::vector<Candidate> candidates = {{":load", ":load"}, {":help", ":help"}, {"sub/", "sub/"}};
  // Makes "sub/" behave as a directory does, for the check below that no space follows it.
  candidates[2].complete = false;
  // Only ":load" starts with ":l", so its remainder "oad" is inserted, and a space because the
  // candidate is complete.
  EXPECT_EQ(EditLineReader::applyCandidates(":l", candidates).insert, "oad ");
  EXPECT_EQ(EditLineReader::applyCandidates("su", candidates).insert, "b/");
  // ":load" and ":help" share only the colon already typed, so there is nothing to insert and both
  // are listed. "sub/" does not match and is left out.
  EditLineReader::Completion several = EditLineReader::applyCandidates(":", candidates);
  EXPECT_EQ(several.insert, "");
  EXPECT_EQ(several.listed.size(), 2u);
  EXPECT_TRUE(EditLineReader::applyCandidates("x", candidates).listed.empty());
}

// Names that begin with different characters of one lead byte (é, è) share no whole character:
// nothing is inserted and both are listed; a shared whole character is inserted.
TEST(ReplCompletionTest, SharedPartEndsOnAWholeCharacter) {
  // In UTF-8 these are c3 a9 and c3 a8, so a bytewise common prefix would insert a lone c3, which
  // is invalid text.
  std::vector<Candidate> accents = {{"\u00e91.vyl", "\u00e91.vyl"}, {"\u00e82.vyl", "\u00e82.vyl"}};
  EditLineReader::Completion first = EditLineReader::applyCandidates("", accents);
  EXPECT_EQ(first.insert, "");
  EXPECT_EQ(first.listed.size(), 2u);
  std::vector<Candidate> sharedAccent = {{"a\u00e91", "a\u00e91"}, {"a\u00e92", "a\u00e92"}, {"a\u00e8", "a\u00e8"}};
  EXPECT_EQ(EditLineReader::applyCandidates("", sharedAccent).insert, "a");
  // Without the third name, both remaining ones continue "a" with the same whole character, which
  // can now be inserted.
  sharedAccent.pop_back();
  EXPECT_EQ(EditLineReader::applyCandidates("a", sharedAccent).insert, "\u00e9");
}

TEST(ReplHighlighterTest, StylesTheBufferAsSource) {
  struct Case {
    std::string buffer;
    std::vector<StyledText::Run> runs;
  };
  // Each run pairs text with its SGR parameters, empty for unstyled. Neighbouring unstyled pieces
  // merge, so "x = " is one run, and an empty buffer has none.
  std::vector<Case> cases = {
      {"", {}},
      {"true", {{"true", "36"}}},
      {"x = 1", {{"x = ", ""}, {"1", "32"}}},
      {":load x", {{":load x", ""}}},
      {"1 # 2", {{"1 # 2", ""}}},  // the lexer rejects it: no styles
      {"a\tb", {{"a\tb", ""}}},
  };
  for (const Case& c : cases) {
    StyledText text = VylHighlighter::highlight(c.buffer);
    EXPECT_EQ(text.runs(), c.runs) << c.buffer;
    // Highlighting may only add styles: the text must come back unchanged, tabs included.
    EXPECT_EQ(text.plain(), c.buffer);
  }
  // A reset returns to the empty style, and text after the last escape still forms a run although
  // no reset closes it.
  EXPECT_EQ(StyledText::fromAnsi("\x1b[1;31ma\x1b[0mb\x1b[2mc").runs(),
            (std::vector<StyledText::Run>{{"a", "1;31"}, {"b", ""}, {"c", "2"}}));
}

TEST(ReplTextsTest, CodePiecesAreBold) {
  EXPECT_EQ(Repl::highlightCode("Type `:help` now"), "Type \x1b[1m:help\x1b[22m now");
  // A triple backtick fence is taken as one delimiter and may span lines. Code 22 ends bold alone,
  // leaving other styles in force.
  EXPECT_EQ(Repl::highlightCode("```a\nb```\nc `d`"), "\x1b[1ma\nb\x1b[22m\nc \x1b[1md\x1b[22m");
  EXPECT_EQ(Repl::highlightCode("plain"), "plain");
}

}  // namespace
}  // namespace vyl::cli::repl
