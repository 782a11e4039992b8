// `vyl repl` on a pseudo-terminal: interrupts, end of input, completion and the history file.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../cli/cli_process.h"

namespace vyl::cli {
namespace {

// The program on the other end of a pseudo-terminal of 80 columns.
class Terminal {
 public:
  Terminal(const std::filesystem::path& home, std::vector<std::string> args,
           const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = ::forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("HOME", home.c_str(), 1);
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      const char* binary = std::getenv("VYL_BINARY");
      std::string vyl = binary ? binary : VYL_BINARY_DIR "/src/vyl";
      std::vector<char*> argv = {vyl.data()};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(vyl.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  // Resizes the terminal; the program gets SIGWINCH.
  void resize(unsigned short columns) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = columns;
    ASSERT_EQ(::ioctl(fd_, TIOCSWINSZ, &size), 0);
  }

  // What a shell does on ^Z and `fg`: the program stops, the shell puts the terminal back into
  // its own modes (keys echoed and held until a line ends), and continues the program.
  void stopAndContinue() {
    ASSERT_EQ(::kill(pid_, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid_, &status, WUNTRACED), pid_);
    ASSERT_TRUE(WIFSTOPPED(status));
    int slave = ::open(::ptsname(fd_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios modes {};
    ASSERT_EQ(::tcgetattr(slave, &modes), 0);
    modes.c_lflag |= ICANON | ECHO | ECHOCTL;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &modes), 0);
    ::close(slave);
    ASSERT_EQ(::kill(pid_, SIGCONT), 0);
  }

  void continueOnly() { ASSERT_EQ(::kill(pid_, SIGCONT), 0); }

  void type(const std::string& keys) { ASSERT_EQ(::write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Reads until the output holds `text` after what was consumed before; false after 20 s.
  bool waitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output_.find(text, consumed_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !readSome()) return false;
    }
    consumed_ = output_.find(text, consumed_) + text.size();
    return true;
  }

  // The exit code once the program ends (-1 after 20 s).
  int exitCode() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!readSome()) ::usleep(10000);  // the terminal is closed: only the exit is left to wait for
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  // Waits for a prompt, then a little longer: the editor writes its prompt before it takes the
  // terminal over, and keys typed in between would reach the terminal's own line editing.
  bool waitForPrompt(const std::string& prompt) {
    if (!waitFor(prompt)) return false;
    ::usleep(300000);
    return true;
  }

  const std::string& output() const { return output_; }

 private:
  bool readSome() {
    struct pollfd p {fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) return true;
    char buffer[4096];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
  size_t consumed_ = 0;
};

TEST(ReplTerminalTest, InterruptsAndHistory) {
  test::TempDir dir;
  Terminal t(dir.path(), {"repl", "--color", "never"});
  ASSERT_TRUE(t.waitForPrompt("vyl0> ")) << t.output();
  t.type("1 + 2\r");
  ASSERT_TRUE(t.waitFor("3")) << t.output();
  ASSERT_TRUE(t.waitForPrompt("vyl1> ")) << t.output();
  t.type("abc");
  ASSERT_TRUE(t.waitFor("abc"));
  t.type("\x03");  // drops the text, says nothing
  ASSERT_TRUE(t.waitForPrompt("vyl1> ")) << t.output();
  t.type("\x03");
  ASSERT_TRUE(t.waitFor("(To exit, press ^C again or ^D or type :quit)")) << t.output();
  ASSERT_TRUE(t.waitForPrompt("vyl1> ")) << t.output();
  t.type("\x03");
  EXPECT_EQ(t.exitCode(), 0) << t.output();
  EXPECT_EQ(t.output().find("abc\r\n\x1b"), std::string::npos);  // never evaluated
  EXPECT_NE(test::readFile(dir.path() / ".vyl/repl-history").find("1\\040+\\0402"), std::string::npos);
}

// A history path that is no regular file (a FIFO, which no one writes) is neither read, which
// would wait for a writer before the first prompt, nor written at the end.
TEST(ReplTerminalTest, HistoryThatIsNoFileIsLeftAlone) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / ".vyl");
  ASSERT_EQ(::mkfifo((dir.path() / ".vyl/repl-history").c_str(), 0600), 0);
  Terminal t(dir.path(), {"repl", "--color", "never"});
  ASSERT_TRUE(t.waitForPrompt("vyl0> ")) << t.output();
  t.type("1 + 2\r");
  ASSERT_TRUE(t.waitFor("3")) << t.output();
  ASSERT_TRUE(t.waitForPrompt("vyl1> ")) << t.output();
  t.type("\x04");
  EXPECT_EQ(t.exitCode(), 0) << t.output();
  EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / ".vyl/repl-history"));
}

TEST(ReplTerminalTest, CompletionAndEndOfInput) {
  test::TempDir dir;
  dir.write("work/config.vyl", "port = 1\n");
  Terminal t(dir.path(), {"repl", "--color", "never", "-w", (dir.path() / "work").string()});
  ASSERT_TRUE(t.waitForPrompt("vyl0> ")) << t.output();
  t.type(":lo\t");
  ASSERT_TRUE(t.waitFor("ad ")) << t.output();
  t.type("con\t");
  ASSERT_TRUE(t.waitFor("fig.vyl")) << t.output();
  t.type("\r");
  ASSERT_TRUE(t.waitForPrompt("vyl1> ")) << t.output();
  t.type("port\r");
  ASSERT_TRUE(t.waitFor("1\r\n")) << t.output();
  ASSERT_TRUE(t.waitForPrompt("vyl2> ")) << t.output();
  t.type("\x04");
  EXPECT_EQ(t.exitCode(), 0) << t.output();
}

// A locale of another encoding than UTF-8 ("C", as when LANG is unset) does not cost the
// characters beyond ASCII of the line typed: they are evaluated and kept in the history.
TEST(ReplTerminalTest, CharactersBeyondAsciiInALocaleOfAnotherEncoding) {
  test::TempDir dir;
  Terminal t(dir.path(), {"repl", "--color", "never"}, {{"LC_ALL", "C"}, {"LANG", "C"}});
  ASSERT_TRUE(t.waitForPrompt("vyl0> ")) << t.output();
  t.type("\"\u00e9\U0001F600\" + \"!\"\r");
  ASSERT_TRUE(t.waitFor("\"\u00e9\U0001F600!\"\r\n")) << t.output();
  ASSERT_TRUE(t.waitForPrompt("vyl1> ")) << t.output();
  t.type("\x04");
  EXPECT_EQ(t.exitCode(), 0) << t.output();
  EXPECT_NE(test::readFile(dir.path() / ".vyl/repl-history").find("\u00e9\U0001F600"), std::string::npos);
}

// The editor wraps a long line at the terminal's width ("vyl0> " and 24 characters fill 30
// columns, and it writes a blank and a backspace there), also after the window was resized while
// a line was edited or while an input was evaluated.
TEST(ReplTerminalTest, LongLineWrapsAtTheWidthOfAResizedTerminal) {
  test::TempDir dir;
  Terminal t(dir.path(), {"repl", "--color", "never"});
  ASSERT_TRUE(t.waitForPrompt("vyl0> ")) << t.output();
  t.resize(30);
  ::usleep(300000);
  t.type("1234567890123456789012345678901234567890");
  ASSERT_TRUE(t.waitFor("123456789012345678901234 \b5678")) << t.output();
  t.type("\r");
  t.resize(40);  // while the input is evaluated, or at the next prompt
  ASSERT_TRUE(t.waitForPrompt("vyl1> ")) << t.output();
  t.type("abcdefghijklmnopqrstuvwxyzabcdefghijklmn");
  ASSERT_TRUE(t.waitFor("abcdefghijklmnopqrstuvwxyzabcdefgh \bijkl")) << t.output();
  t.type("\x15\x04");
  EXPECT_EQ(t.exitCode(), 0) << t.output();
}

// Continued after a stop, the editor takes the terminal over again: the line is drawn anew,
// and an editing key acts at once instead of being echoed and held until the line ends.
TEST(ReplTerminalTest, EditingGoesOnAfterTheProgramWasStoppedAndContinued) {
  test::TempDir dir;
  Terminal t(dir.path(), {"repl", "--color", "never"});
  ASSERT_TRUE(t.waitForPrompt("vyl0> ")) << t.output();
  t.type("ab");
  ASSERT_TRUE(t.waitFor("ab")) << t.output();
  t.stopAndContinue();
  ASSERT_TRUE(t.waitForPrompt("vyl0> ab")) << t.output();
  t.type("\x01x");  // ^A: to the start of the line
  ASSERT_TRUE(t.waitFor("xab")) << t.output();
  t.type("\r");
  ASSERT_TRUE(t.waitFor("Cannot find property `xab`.")) << t.output();
  ASSERT_TRUE(t.waitForPrompt("vyl1> ")) << t.output();
  // Continued with no stop before, the line is drawn again over itself, not after itself.
  t.type("cd");
  ASSERT_TRUE(t.waitFor("cd")) << t.output();
  t.continueOnly();
  ASSERT_TRUE(t.waitForPrompt("\r\x1b[Kvyl1> cd")) << t.output();
  t.type("\x15\x04");
  EXPECT_EQ(t.exitCode(), 0) << t.output();
}

// The highlighter repaints the line and puts the cursor back where the editor has it: after a
// tab that is the next tab stop, after a wide character two cells on.
TEST(ReplTerminalTest, HighlightedLineKeepsTheCursorAfterTabsAndWideCharacters) {
  test::TempDir dir;
  Terminal t(dir.path(), {"repl", "--color", "always"});
  ASSERT_TRUE(t.waitForPrompt("vyl0>\x1b[0m ")) << t.output();
  t.type("12\x16\t");  // ^V: the tab itself, not completion
  ASSERT_TRUE(t.waitFor("\t\x1b[K")) << t.output();
  t.type("x");
  // "vyl0> " is 6 columns, "12" ends at 8, the tab at 16, x at 17.
  ASSERT_TRUE(t.waitFor("x\x1b[K\r\x1b[17C")) << t.output();
  t.type("\x15");  // ^U: an empty line again
  t.type("\"\u65e5\u672c");
  // The quote at 6, two characters of two cells each: the cursor at 11.
  ASSERT_TRUE(t.waitFor("\u672c\x1b[0m\x1b[K\r\x1b[11C")) << t.output();
}

// A control character is drawn by the editor as an escape (^A), which a repaint in colour would
// replace by the raw character: the line is left as the editor drew it.
TEST(ReplTerminalTest, LineWithAControlCharacterIsNotRepainted) {
  test::TempDir dir;
  Terminal t(dir.path(), {"repl", "--color", "always"});
  ASSERT_TRUE(t.waitForPrompt("vyl0>\x1b[0m ")) << t.output();
  t.type("\"a\x16\x01" "b\"");  // ^V ^A: the character itself
  ASSERT_TRUE(t.waitFor("^Ab\"")) << t.output();
  ::usleep(300000);
  t.type("\r");
  // The result shows the character as a visible one.
  ASSERT_TRUE(t.waitFor("\x1b[33m\"a\u2401" "b\"\x1b[0m\r\n")) << t.output();
  std::string line = t.output().substr(0, t.output().rfind("\x1b[33m\"a\u2401" "b\""));
  EXPECT_EQ(line.find('\x01'), std::string::npos) << line;
}

}  // namespace
}  // namespace vyl::cli
