// The sink's way to the target string: large appends into a buffer that grows by doubling,
// with huge pages for large documents.
#include "core/util/text_sink.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vyl::core::util {

namespace {

// Below this a document gains little from huge pages, and a small one should not take 2 MB.
constexpr size_t kHugeCapacity = size_t(8) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

void adviseHugePages([[maybe_unused]] char* data, [[maybe_unused]] size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  auto begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  // Only advice: where the kernel has no huge page to give, it faults small ones as before.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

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

// A large document's buffer doubles into fresh memory that the kernel may back with huge
// pages: writing 100 MB then costs a few dozen page faults rather than one per 4 KB, measured
// as a fifth of the time of rendering into a new buffer. The advice must come before the pages
// are first written, so the text moves into the new buffer by hand: `reserve` would copy first.
void TextSink::growTarget(size_t extra) {
  size_t capacity = std::max(target_.size() + extra, target_.capacity() * 2);
  if (capacity < kHugeCapacity) {
    target_.reserve(capacity);
    return;
  }
  std::string bigger;
  bigger.reserve(capacity);
  adviseHugePages(bigger.data(), bigger.capacity());
  bigger.append(target_);
  target_.swap(bigger);
}

}  // namespace vyl::core::util
