// `Loggers` (the no-op and stream loggers and the log-line layout), `BufferedLogger` and `LoggerImpl`.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/logger.h"
#include "core/stack_frame_transformer.h"

namespace vyl::core {

namespace Loggers {
// Discards every line; the evaluator builder's default.
std::shared_ptr<Logger> noop();
// Writes each line, then a line end, to `stream` and flushes it; the command line passes
// standard error. A failed write is ignored: logging never stops an evaluation.
std::shared_ptr<Logger> stream(std::FILE* stream);
// "vyl: LEVEL: message (moduleUri)", without the blank when the message ends with a line feed.
std::string formatMessage(std::string_view level, std::string_view message, const StackFrame& frame);
// Writes `text` whole to `stream` and flushes it. What cannot be written, because nobody reads
// the stream any more, is lost: a log line or a report must not end the program with SIGPIPE.
void writeDroppingBrokenPipe(std::FILE* stream, std::string_view text);
}  // namespace Loggers

// Keeps the messages of the current evaluate call (for test reports) and forwards each line.
class BufferedLogger final : public Logger {
 public:
  explicit BufferedLogger(std::shared_ptr<Logger> logger) : logger_(std::move(logger)) {}

  void trace(const std::string& message, const StackFrame& frame) override;
  void warn(const std::string& message, const StackFrame& frame) override;
  // The messages since the last `clear`, each followed by a line feed.
  const std::string& getLogs() const { return logs_; }
  void clear() { logs_.clear(); }

 private:
  std::string logs_;
  std::shared_ptr<Logger> logger_;
};

// Passes the frame of every line through the evaluator's stack frame transformer before the
// host's logger sees it, so log lines show the same locations as error reports.
class LoggerImpl final : public Logger {
 public:
  LoggerImpl(std::shared_ptr<Logger> logger, StackFrameTransformer transformer)
      : logger_(std::move(logger)), transformer_(std::move(transformer)) {}

  void trace(const std::string& message, const StackFrame& frame) override {
    logger_->trace(message, transformer_(frame));
  }
  void warn(const std::string& message, const StackFrame& frame) override {
    logger_->warn(message, transformer_(frame));
  }

 private:
  std::shared_ptr<Logger> logger_;
  StackFrameTransformer transformer_;
};

}  // namespace vyl::core
