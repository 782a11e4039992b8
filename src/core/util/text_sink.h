// `TextSink`: a renderer's output, gathered in a buffer of its own and moved to the target string
// in large pieces.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vyl::core::util {

// A document is written in many small pieces (a bracket, a line break, a name, a number); as
// string appends each costs a call and a capacity check. Here they are stores into a fixed
// buffer, which reaches the target whenever it fills and when the writer calls `flush`. The
// target holds everything written only after `flush`; code that appends to the target itself
// calls `flush` first. One sink per render call; not shared between threads.
class TextSink {
 public:
  static constexpr size_t kCapacity = size_t(16) << 10;

  explicit TextSink(std::string& target) : target_(target) {}
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void put(char c) {
    if (cur_ == end_) drain();
    *cur_++ = c;
  }
  void append(std::string_view s) {
    if (static_cast<size_t>(end_ - cur_) < s.size()) {
      appendLarge(s);
      return;
    }
    copy(cur_, s.data(), s.size());
    cur_ += s.size();
  }

  // Room for `n` bytes (at most `kCapacity`) written through the pointer; `commit` then takes
  // the end of what was written.
  char* room(size_t n) {
    if (static_cast<size_t>(end_ - cur_) < n) drain();
    return cur_;
  }
  void commit(char* end) { cur_ = end; }
  // The window that a bulk writer fills: it writes at `cursor()` up to `limit()`, commits, and
  // calls `drain` when it needs more room.
  char* cursor() const { return cur_; }
  char* limit() const { return end_; }

  // Moves the gathered bytes to the target, which is then complete and may be appended to.
  std::string& flush() {
    drain();
    return target_;
  }
  // Runs `write` and flushes, also when it throws: what was written before an error stays
  // visible in the target, as it would have been without the sink.
  template <class Write>
  void flushAfter(Write&& write) {
    try {
      write();
    } catch (...) {
      drain();
      throw;
    }
    drain();
  }

  // Nothing written at all, before or since the last flush.
  bool empty() const { return cur_ == buf_ && target_.empty(); }
  // The number of bytes written, flushed or not.
  size_t size() const { return target_.size() + static_cast<size_t>(cur_ - buf_); }
  // The last byte written; something has been.
  char back() const { return cur_ != buf_ ? cur_[-1] : target_.back(); }
  // Takes back the last `n` bytes written (at most `size()`).
  void unwrite(size_t n) {
    size_t pending = static_cast<size_t>(cur_ - buf_);
    if (n <= pending) {
      cur_ -= n;
      return;
    }
    cur_ = buf_;
    target_.resize(target_.size() - (n - pending));
  }
  // The string the bytes go to: complete only after a flush.
  const std::string& target() const { return target_; }

  // Moves the gathered bytes to the target and empties the buffer.
  void drain();

 private:
  // Most pieces (a name, a line break with its indentation) are short: two overlapping fixed-size
  // copies inline, where a call to `memcpy` would cost more than the bytes.
  static void copy(char* d, const char* s, size_t n) {
    if (n >= 8 && n <= 16) {
      std::memcpy(d, s, 8);
      std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(d, s, 4);
      std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n < 4) {
      for (size_t i = 0; i < n; ++i) d[i] = s[i];
    } else {
      std::memcpy(d, s, n);
    }
  }

  void appendLarge(std::string_view s);
  // Makes room in the target for `extra` more bytes.
  void growTarget(size_t extra);

  std::string& target_;
  char buf_[kCapacity];
  char* cur_ = buf_;
  char* const end_ = buf_ + kCapacity;
};

// Appends the text in UTF-8, a surrogate without its pair as "?".
void appendUtf8(TextSink& out, std::u16string_view text);
// As `appendUtf8` with `afterLineFeed` after each line feed, up to the first carriage return,
// U+0000 or unpaired surrogate, whose index it returns (npos when the whole text was written),
// as the string form of `appendUtf8Lines` does.
size_t appendUtf8Lines(TextSink& out, std::u16string_view text, std::string_view afterLineFeed);

}  // namespace vyl::core::util
