// `vyl repl` end to end, with its input piped in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "../cli/cli_process.h"

namespace vyl::cli {
namespace {

using test::runVyl;
using test::TempDir;

// Runs with a home directory of its own, since the REPL tidies files there.
test::ProcessResult runRepl(const TempDir& dir, const std::string& input, std::vector<std::string> args = {}) {
  const char* saved = std::getenv("HOME");
  std::string savedHome = saved ? saved : "";
  ::setenv("HOME", (dir.path() / "home").c_str(), 1);
  args.insert(args.begin(), "repl");
  test::ProcessResult result = runVyl(args, dir.path(), input);
  if (saved) ::setenv("HOME", savedHome.c_str(), 1);
  else ::unsetenv("HOME");
  return result;
}

const char* kWelcome =
    "Welcome to Vyl 0.32.2.\n"
    "Type an expression to have it evaluated.\n"
    "Type \x1b[1m:help\x1b[22m or \x1b[1m:examples\x1b[22m for more information.\n"
    "\n";

TEST(ReplCommandTest, PipedSession) {
  TempDir dir;
  dir.write("sub/config.vyl", "port = 8080\nhost = \"localhost\"\n");
  dir.write("home/.vyl/repl-history.bin", "old");
  std::string input =
      "x = 1\n"
      "   \n"
      "x + 1\n"
      "\"a`b`c\"\n"
      ":x\n"
      ":lo sub/config.vyl\n"
      "port\n"
      ":f new Dynamic { a { b = 1 } }\n"
      ":reset\n"
      "port\n";
  test::ProcessResult result = runRepl(dir, input, {"--color", "never", "-w", "."});
  std::string expected = std::string(kWelcome) +
                         "vyl0> x = 1\n"
                         "vyl1>    \n"
                         "vyl1> x + 1\n"
                         "2\n"
                         "vyl2> \"a`b`c\"\n"
                         "\"a`b`c\"\n"
                         "vyl3> :x\n"
                         "Unknown command: \x1b[1mx\x1b[22m\n"
                         "vyl3> :lo sub/config.vyl\n"
                         "vyl4> port\n"
                         "8080\n"
                         "vyl5> :f new Dynamic { a { b = 1 } }\n"
                         "new Dynamic {\n  a {\n    b = 1\n  }\n}\n"
                         "vyl6> :reset\n"
                         "vyl0> port\n"
                         "–– Vyl Error ––\n"
                         "Cannot find property `port`.\n"
                         "\n"
                         "1 | port\n"
                         "    ^^^^\n"
                         "at <unknown> (repl:vyl0)\n"
                         "vyl1> \n";
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "home/.vyl/repl-history.bin"));
}

TEST(ReplCommandTest, QuitAndAmbiguousCommands) {
  TempDir dir;
  test::ProcessResult result = runRepl(dir, ":\n:q\n1\n", {"--color", "never"});
  EXPECT_EQ(result.exitCode, 0);
  std::string tail = result.out.substr(result.out.find("vyl0> "));
  EXPECT_EQ(tail,
            "vyl0> :\n"
            "Which of the following did you mean?  \x1b[1m:clear\x1b[22m  \x1b[1m:examples\x1b[22m  "
            "\x1b[1m:force\x1b[22m  \x1b[1m:help\x1b[22m  \x1b[1m:load\x1b[22m  \x1b[1m:quit\x1b[22m  "
            "\x1b[1m:reset\x1b[22m\n"
            "vyl0> :q\n");
}

TEST(ReplCommandTest, EchoKeepsTheWholeLine) {
  using namespace std::string_literals;
  TempDir dir;
  test::ProcessResult result = runRepl(dir, "\"a\0b\"\n"s, {"--color", "never"});
  EXPECT_EQ(result.exitCode, 0);
  // The result shows the NUL as a visible character, the echo the line as typed.
  EXPECT_EQ(result.out.substr(result.out.find("vyl0> ")), "vyl0> \"a\0b\"\n\"a\u2400b\"\nvyl1> \n"s);
}

TEST(ReplCommandTest, LoadOfTextThatIsNoUriQuotesItWhole) {
  using namespace std::string_literals;
  TempDir dir;
  test::ProcessResult result = runRepl(dir, ":load http://[a\0b\n"s, {"--color", "never"});
  EXPECT_EQ(result.exitCode, 0);
  std::string tail = result.out.substr(result.out.find("vyl0> "));
  EXPECT_TRUE(tail.starts_with("vyl0> :load http://[a\0b\n"s)) << tail;
  // The message names the input past its NUL byte, shown as a visible character, and no
  // request was made.
  EXPECT_TRUE(tail.ends_with(": http://[a\u2400b\nvyl0> \n"s)) << tail;
}

// Messages that quote what was typed show its terminal controls as visible characters, so an
// escape sequence in the input (typed after ^V) does not act on the terminal.
TEST(ReplCommandTest, QuotedInputShowsItsControls) {
  TempDir dir;
  test::ProcessResult result = runRepl(dir, ":x\x1b[2J\x01y\n:load http://[\x1b[2J\n", {"--color", "never"});
  EXPECT_EQ(result.exitCode, 0);
  std::string tail = result.out.substr(result.out.find("vyl0> "));
  EXPECT_NE(tail.find("Unknown command: \x1b[1mx\u241b[2J\u2401y\x1b[22m\n"), std::string::npos) << tail;
  EXPECT_NE(tail.find(": http://[\u241b[2J\nvyl0> \n"), std::string::npos) << tail;
  // Only the echo of the line holds the raw escape character.
  size_t escapes = 0;
  for (size_t at = tail.find("\x1b[2J"); at != std::string::npos; at = tail.find("\x1b[2J", at + 1)) ++escapes;
  EXPECT_EQ(escapes, 2u) << tail;
}

// What the completion offers under "~/" is what :load reads.
TEST(ReplCommandTest, LoadFromTheHomeDirectory) {
  TempDir dir;
  dir.write("home/h.vyl", "hx = 1\n");
  dir.write("other/o.vyl", "ox = 2\n");
  test::ProcessResult result = runRepl(dir, ":load ~/h.vyl\nhx\n:load ~other/o.vyl\nox\n", {"--color", "never"});
  EXPECT_NE(result.out.find("vyl1> hx\n1\nvyl2> :load ~other/o.vyl\nvyl3> ox\n2\n"), std::string::npos) << result.out;
}

TEST(ReplCommandTest, ColourReachesPromptAndResults) {
  TempDir dir;
  test::ProcessResult result = runRepl(dir, "true\n", {"--color", "always"});
  EXPECT_NE(result.out.find("\x1b[2mvyl0> \x1b[0mtrue\n\x1b[36mtrue\x1b[0m\n"), std::string::npos) << result.out;
}

// A coloured report closes its style after its last line break; no empty line follows it, as
// none follows a plain one.
TEST(ReplCommandTest, ColouredReportIsFollowedByThePrompt) {
  TempDir dir;
  test::ProcessResult result = runRepl(dir, "foo\n", {"--color", "always"});
  EXPECT_NE(result.out.find("\x1b["), std::string::npos);
  std::string shown = std::regex_replace(result.out, std::regex("\x1b\\[[0-9;]*m"), "");
  EXPECT_TRUE(shown.ends_with("^^^\nat <unknown> (repl:vyl0)\nvyl1> \n")) << shown;
}

// With both streams in one file, a trace follows the echoed line it belongs to.
TEST(ReplCommandTest, TraceFollowsTheEchoedLine) {
  TempDir dir;
  dir.write("in", "trace(1)\n");
  std::string vyl = std::getenv("VYL_BINARY") ? std::getenv("VYL_BINARY") : VYL_BINARY_DIR "/src/vyl";
  std::string command = "cd " + test::shellQuote(dir.path().string()) + " && HOME=" +
                        test::shellQuote((dir.path() / "home").string()) + " " + test::shellQuote(vyl) +
                        " repl --color never <in >out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string out = test::readFile(dir.path() / "out");
  EXPECT_NE(out.find("vyl0> trace(1)\nvyl: TRACE: 1 = 1 (repl:vyl0)\n1\nvyl1> \n"), std::string::npos) << out;
}

TEST(ReplCommandTest, AnAllowListWithoutTheReplModuleIsTheUsersMistake) {
  TempDir dir;
  test::ProcessResult result = runRepl(dir, "1\n", {"--allowed-modules", "file:,vyl:"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "Refusing to load module `repl:repl` because it does not match any entry in the module allowlist "
            "(`--allowed-modules`).\n");
}

}  // namespace
}  // namespace vyl::cli
