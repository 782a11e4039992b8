// The sink's way to the target string: large appends into a buffer that grows by doubling.
#include "core/util/text_sink.h"

#include <algorithm>

namespace vyl::core::util {

void TextSink::drain() {
  size_t n = static_cast<size_t>(cur_ - buf_);
  if (target_.capacity() - target_.size() < n) growTarget(n);
  target_.append(buf_, n);
  cur_ = buf_;
}

void TextSink::appendLarge(std::string_view s) {
  drain();
  if (s.size() > kCapacity) {
    if (target_.capacity() - target_.size() < s.size()) growTarget(s.size());
    target_.append(s);
    return;
  }
  std::memcpy(cur_, s.data(), s.size());
  cur_ += s.size();
}

// A large document's buffer doubles. No huge-page advice: where the kernel compacts memory to
// find huge pages for advised regions (its default), a fragmented machine stalled in that
// compaction, and a 39 MB document rendered in 1.4 s instead of 0.6 s.
void TextSink::growTarget(size_t extra) { target_.reserve(std::max(target_.size() + extra, target_.capacity() * 2)); }

}  // namespace vyl::core::util
