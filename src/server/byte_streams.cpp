// File-descriptor streams (poll with a wake-up pipe; SIGPIPE held back per write) and the in-memory pipe.
#include "server/byte_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/loggers.h"
#include "core/runtime/cancellation.h"
#include "core/util/io_errors.h"

namespace vyl::server {

using core::util::IoError;

FdInputStream::FdInputStream(int fd, bool ownsFd) : fd_(fd), ownsFd_(ownsFd) {
  // Asked before the wake-up pipe is made: a closed descriptor's number would go to that pipe,
  // and the stream would then wait on its own wake-up for ever instead of failing.
  if (::fcntl(fd_, F_GETFD) < 0) openError_ = errno;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
}

FdInputStream::~FdInputStream() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

size_t FdInputStream::read(uint8_t* out, size_t n) {
  if (openError_ != 0) throw IoError(std::string("Failed to read input: ") + std::strerror(openError_));
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    int count = wakeRead_ >= 0 ? 2 : 1;
    int rc = ::poll(fds, count, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      throw IoError(std::string("Failed to wait for input: ") + std::strerror(errno));
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return 0;
    if (fds[0].revents == 0) continue;
    ssize_t got = ::read(fd_, out, n);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw IoError(std::string("Failed to read input: ") + std::strerror(errno));
    }
    return static_cast<size_t>(got);
  }
}

void FdInputStream::interrupt() {
  if (wakeWrite_ >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &c, 1);
  }
}

FdOutputStream::FdOutputStream(int fd, bool ownsFd, bool deadlineCapable) : fd_(fd), ownsFd_(ownsFd) {
  if (!deadlineCapable) return;
  int flags = ::fcntl(fd_, F_GETFL);
  waitsItself_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
}

FdOutputStream::~FdOutputStream() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

void FdOutputStream::giveUpAt(std::chrono::steady_clock::time_point when) {
  deadline_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count());
}

bool FdOutputStream::waitForRoom() {
  for (;;) {
    // An evaluation that is cancelled (its time-out, or its evaluator closed) stops waiting, as
    // it does for an answer: the reader may never take in what is left of this request.
    if (core::runtime::Cancellation::requested()) return false;
    int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now >= deadline_.load()) return false;
    // Short waits, so that a deadline set or a cancellation made meanwhile is seen soon.
    pollfd out{fd_, POLLOUT, 0};
    int rc = ::poll(&out, 1, 20);
    if (rc < 0 && errno != EINTR) return true;  // the write itself then reports what is wrong
    if (rc > 0) return true;
  }
}

void FdOutputStream::write(const char* data, size_t n) {
  std::lock_guard lock(lock_);
  if (fd_ < 0) throw IoError("Stream closed");
  // A message given up halfway leaves the peer a partial frame: nothing after it would be read
  // as the message it is.
  if (abandoned_) throw IoError("The peer takes in no more input");
  // SIGPIPE is blocked on this thread for the write, and one raised by it is consumed, so a
  // peer that went away is reported as an I/O error instead of ending the program.
  sigset_t pipeSet, previous;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
  int error = 0;
  const size_t total = n;
  while (n > 0) {
    ssize_t done = ::write(fd_, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitsItself_) {
        if (waitForRoom()) continue;
        error = ETIMEDOUT;
        if (n < total) abandoned_ = true;
        break;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A descriptor handed over in non-blocking mode (the server's standard output may be one)
        // is full for now: wait for room as a blocking write would, rather than lose the frame.
        pollfd out{fd_, POLLOUT, 0};
        if (::poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
      }
      error = errno;
      break;
    }
    data += done;
    n -= static_cast<size_t>(done);
  }
  if (error == EPIPE) {
    timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error == EPIPE) throw IoError("Broken pipe");
  if (error == ETIMEDOUT) throw IoError("The peer takes in no more input");
  if (error != 0) throw IoError(std::string("Failed to write output: ") + std::strerror(error));
}

void FdOutputStream::closeFd() {
  std::lock_guard lock(lock_);
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
}

void writeStandardError(const std::string& text) { core::Loggers::writeDroppingBrokenPipe(stderr, text); }

size_t MemoryPipe::read(uint8_t* out, size_t n) {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [&] { return closed_ || !bytes_.empty(); });
  size_t count = std::min(n, bytes_.size());
  std::copy_n(bytes_.begin(), count, out);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

void MemoryPipe::write(const char* data, size_t n) {
  {
    std::lock_guard lock(lock_);
    if (closed_) throw IoError("Broken pipe");
    bytes_.insert(bytes_.end(), data, data + n);
  }
  changed_.notify_all();
}

void MemoryPipe::close() {
  {
    std::lock_guard lock(lock_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::string MemoryPipe::takeAll() {
  std::lock_guard lock(lock_);
  std::string all(bytes_.begin(), bytes_.end());
  bytes_.clear();
  return all;
}

}  // namespace vyl::server
