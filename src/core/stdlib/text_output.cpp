// Growing a renderer's output buffer: doubling, with huge pages for large documents.
#include "core/stdlib/text_output.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vyl::core::stdlib {

namespace {

constexpr size_t kMinimumCapacity = size_t(4) << 10;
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

void growOutput(std::string& out, size_t extra) {
  size_t capacity = std::max({out.size() + extra, out.capacity() * 2, kMinimumCapacity});
  if (capacity < kHugeCapacity) {
    out.reserve(capacity);
    return;
  }
  // The advice must come before the pages are first written, so the text moves into a new
  // buffer by hand: `reserve` would copy into it first.
  std::string bigger;
  bigger.reserve(capacity);
  adviseHugePages(bigger.data(), bigger.capacity());
  bigger.append(out);
  out.swap(bigger);
}

}  // namespace vyl::core::stdlib
