// The ready-made loggers and the buffered logger.
#include "core/loggers.h"

#include <csignal>
#include <ctime>

namespace vyl::core {

namespace {

// Provides loggers that discard lines, write them to a C stream, or record them before passing
// them on. The stream logger builds the full line with `formatMessage` and hands it to
// `writeDroppingBrokenPipe`, which keeps a closed pipe from ending the process. The buffered
// logger records bare messages and leaves any layout to the logger it wraps.
class NoopLogger final : public Logger {
 public:
  void trace(const std::string&, const StackFrame&) override {}
  void warn(const std::string&, const StackFrame&) override {}
};

class StreamLogger final : public Logger {
 public:
  explicit StreamLogger(std::FILE* stream) : stream_(stream) {}
  void trace(const std::string& message, const StackFrame& frame) override { write("TRACE", message, frame); }
  void warn(const std::string& message, const StackFrame& frame) override { write("WARN", message, frame); }

 private:
  void write(std::string_view level, const std::string& message, const StackFrame& frame) {
    std::string line = Loggers::formatMessage(level, message, frame);
    line += '\n';
    // A log line that cannot be written is lost, but the evaluation goes on.
    Loggers::writeDroppingBrokenPipe(stream_, line);
  }
  std::FILE* stream_;
};

}  // namespace

void Loggers::writeDroppingBrokenPipe(std::FILE* stream, std::string_view text) {
  // The signal is blocked on this thread for the write, and one the write raised is consumed
  // before it is unblocked.
  sigset_t pipeSet, previous;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
  std::fwrite(text.data(), 1, text.size(), stream);
  // The flush belongs inside the blocked section: buffered bytes may reach the pipe only here, and
  // that is when SIGPIPE is raised.
  std::fflush(stream);
  if (std::ferror(stream)) {
    // The error flag stays set until cleared, and would make a later successful write look failed.
    std::clearerr(stream);
    timespec zero{0, 0};
    sigset_t pending;
    // The zero timeout makes this a poll that takes the pending signal without waiting.
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

std::shared_ptr<Logger> Loggers::noop() {
  static const std::shared_ptr<Logger> instance = std::make_shared<NoopLogger>();
  return instance;
}

std::shared_ptr<Logger> Loggers::stream(std::FILE* stream) { return std::make_shared<StreamLogger>(stream); }

std::string Loggers::formatMessage(std::string_view level, std::string_view message, const StackFrame& frame) {
  std::string line = "vyl: ";
  line += level;
  line += ": ";
  line += message;
  // Level `WARN`, message `low` and module `a` give `vyl: WARN: low (a)`; after a message ending
  // in a line feed the parenthesis starts the next line.
  if (!message.ends_with('\n')) line += ' ';
  line += '(';
  line += frame.moduleUri;
  line += ')';
  return line;
}

void BufferedLogger::trace(const std::string& message, const StackFrame& frame) {
  logs_ += message;
  logs_ += '\n';
  logger_->trace(message, frame);
}

void BufferedLogger::warn(const std::string& message, const StackFrame& frame) {
  logs_ += message;
  logs_ += '\n';
  logger_->warn(message, frame);
}

}  // namespace vyl::core
