// The sink's way to the target string: large appends into a buffer that grows by doubling.
#include "core/util/text_sink.h"

#include <algorithm>

#include "core/util/ascii_block.h"
#include "core/util/utf8_append.h"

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

namespace {

// Straight into the sink's window: eight units a step while they are printable ASCII (a short
// text, or the tail of a longer one, in one padded step), any other unit on its own. With
// `kLines`, `afterLineFeed` follows each line feed, and a carriage return, U+0000 or an unpaired
// surrogate ends the writing (its index is returned), where otherwise they are written (the
// surrogate as "?").
template <bool kLines>
size_t appendUtf8Into(TextSink& out, std::u16string_view text, std::string_view afterLineFeed) {
  const char16_t* s = text.data();
  size_t n = text.size(), i = 0;
  AsciiBlock block;
  char* d = out.cursor();
  char* const end = out.limit();
  while (i < n) {
    if (static_cast<size_t>(end - d) < 2 * AsciiBlock::kWidth) {  // a step and one unit's four bytes
      out.commit(d);
      out.drain();
      d = out.cursor();
    }
    size_t plain = i + AsciiBlock::kWidth <= n ? block.copyPrefix(s + i, d) : block.copyTail(s + i, n - i, d);
    d += plain;
    i += plain;
    if (plain == AsciiBlock::kWidth || i == n) continue;
    char32_t c = s[i];
    if (c < 0x80) {
      if (kLines && (c == u'\r' || c == 0)) {
        out.commit(d);
        return i;
      }
      *d++ = static_cast<char>(c);
      ++i;
      if (kLines && c == u'\n') {
        out.commit(d);
        out.append(afterLineFeed);
        d = out.cursor();
      }
      continue;
    }
    if (isSurrogate(static_cast<char16_t>(c))) {
      if (!isHighSurrogate(static_cast<char16_t>(c)) || i + 1 == n || !isLowSurrogate(s[i + 1])) {
        if (kLines) {
          out.commit(d);
          return i;
        }
        *d++ = '?';  // an unpaired surrogate has no UTF-8 form
        ++i;
        continue;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
      ++i;
    }
    ++i;
    if (c < 0x800) {
      d[0] = static_cast<char>(0xC0 | (c >> 6));
      d[1] = static_cast<char>(0x80 | (c & 0x3F));
      d += 2;
    } else if (c < 0x10000) {
      d[0] = static_cast<char>(0xE0 | (c >> 12));
      d[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      d[2] = static_cast<char>(0x80 | (c & 0x3F));
      d += 3;
    } else {
      d[0] = static_cast<char>(0xF0 | (c >> 18));
      d[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      d[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      d[3] = static_cast<char>(0x80 | (c & 0x3F));
      d += 4;
    }
  }
  out.commit(d);
  return std::u16string_view::npos;
}

}  // namespace

void appendUtf8(TextSink& out, std::u16string_view text) { appendUtf8Into<false>(out, text, {}); }

size_t appendUtf8Lines(TextSink& out, std::u16string_view text, std::string_view afterLineFeed) {
  return appendUtf8Into<true>(out, text, afterLineFeed);
}

}  // namespace vyl::core::util
