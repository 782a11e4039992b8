// Byte streams under the message codec: file descriptors (with a wake-up for readers) and memory buffers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <string>

namespace vyl::server {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to `n` bytes, blocking until at least one arrives; 0 means the input has ended.
  // Throws util::IoError on a read failure.
  virtual size_t read(uint8_t* out, size_t n) = 0;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Writes all bytes; throws util::IoError when the peer has gone.
  virtual void write(const char* data, size_t n) = 0;
  virtual void flush() {}
};

// Reads a file descriptor. `interrupt` (from any thread) makes a blocked and every later read
// answer end of input, so that a reading thread can be stopped whatever the peer does.
class FdInputStream final : public InputStream {
 public:
  // With `ownsFd` the descriptor is closed with the stream.
  FdInputStream(int fd, bool ownsFd);
  ~FdInputStream() override;
  size_t read(uint8_t* out, size_t n) override;
  void interrupt();

 private:
  int fd_;
  bool ownsFd_;
  int openError_ = 0;  // the descriptor was not open when the stream was made
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
};

// Writes a file descriptor. A peer that has closed its end is an I/O error, never a SIGPIPE.
class FdOutputStream final : public OutputStream {
 public:
  // With `ownsFd` the descriptor is closed with the stream. A `deadlineCapable` stream switches
  // the descriptor to non-blocking writes and waits for room itself, so that `giveUpAt` can end
  // a write that the peer never takes in; only a descriptor that no one else writes may be given.
  FdOutputStream(int fd, bool ownsFd, bool deadlineCapable = false);
  ~FdOutputStream() override;
  void write(const char* data, size_t n) override;
  // Closes the descriptor now (the peer then sees end of input); later writes fail.
  void closeFd();
  // From any thread: a write still waiting for room at `when`, the one waiting now included,
  // fails with an I/O error then, and so does every later write that finds no room. A write on
  // an evaluating thread also gives up once its evaluation is cancelled.
  void giveUpAt(std::chrono::steady_clock::time_point when);

 private:
  // Waits until the descriptor takes bytes again; false once the deadline has passed.
  bool waitForRoom();

  std::mutex lock_;
  int fd_;
  bool ownsFd_;
  bool waitsItself_ = false;  // non-blocking descriptor, waited on in `waitForRoom`
  bool abandoned_ = false;  // under lock_
  std::atomic<int64_t> deadline_{std::numeric_limits<int64_t>::max()};  // steady-clock ns
};

// Writes `text` whole to standard error. What cannot be written there, because nobody reads that
// stream any more, is lost: a debug line or a report must not end the program with SIGPIPE.
void writeStandardError(const std::string& text);

// An in-memory pipe: bytes written are read in order; `close` ends the input after them.
class MemoryPipe final : public InputStream, public OutputStream {
 public:
  size_t read(uint8_t* out, size_t n) override;
  void write(const char* data, size_t n) override;
  void close();
  // Everything written so far, taken out of the pipe (for tests that only inspect output).
  std::string takeAll();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<char> bytes_;
  bool closed_ = false;
};

}  // namespace vyl::server
