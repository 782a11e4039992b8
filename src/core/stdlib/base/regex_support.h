// Regex matching that the `Regex` and `String` members share: matchers over a string without
// copying it, and the left-to-right scan of non-overlapping matches.
#pragma once

#include <unicode/regex.h>

#include <memory>
#include <string_view>

#include "core/runtime/cancellation.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::stdlib::base {

// A read-only ICU view of the units (no copy); the units must outlive it.
inline icu::UnicodeString icuAlias(std::u16string_view s) {
  return icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size()));
}

// The matcher stops (with U_REGEX_STOPPED_BY_CALLER) once the evaluation is cancelled, so that a
// time-out also ends a match that backtracks for a very long time.
std::unique_ptr<icu::RegexMatcher> matcherOver(const icu::RegexPattern& pattern, const icu::UnicodeString& input);

// Raises what ended a match attempt early: the cancellation (the matcher stops with
// U_REGEX_STOPPED_BY_CALLER once the evaluation is cancelled), or a failure of the engine (its
// backtracking stack running out on a long text). Such an attempt found nothing, which must not
// pass for "no match".
inline void checkMatched(UErrorCode status) {
  if (status == U_REGEX_STOPPED_BY_CALLER) runtime::Cancellation::check();
  if (U_FAILURE(status)) throw runtime::VmExceptionBuilder().adhocEvalError(u_errorName(status)).build();
}

// The scan: each search starts where the last match ended, or, after an empty match, one code
// point further on (so a character outside the BMP is never split). Calls `onMatch()` with the
// matcher standing on each match; stops early when it returns false.
template <class OnMatch>
void forEachMatch(icu::RegexMatcher& matcher, std::u16string_view text, OnMatch onMatch) {
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t from = 0;
  UErrorCode status = U_ZERO_ERROR;
  while (from <= length && matcher.find(from, status) && U_SUCCESS(status)) {
    if (!onMatch()) return;
    int32_t start = matcher.start(status), end = matcher.end(status);
    if (end != start) {
      from = end;
    } else if (end < length) {
      bool pair = end + 1 < length && text[end] >= 0xD800 && text[end] <= 0xDBFF && text[end + 1] >= 0xDC00 &&
                  text[end + 1] <= 0xDFFF;
      from = end + (pair ? 2 : 1);
    } else {
      from = length + 1;
    }
  }
  checkMatched(status);
}

// Puts the matcher on the last match of the scan (found again from its start over the whole
// text, so look-around sees the text around it); false when there is no match.
bool findLast(icu::RegexMatcher& matcher, std::u16string_view text);

}  // namespace vyl::core::stdlib::base
