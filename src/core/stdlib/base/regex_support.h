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
  // The engine's own code names no cause a user can act on; running out of its backtracking
  // stack is reported as the language's stack overflow, with what overflowed.
  if (status == U_REGEX_STACK_OVERFLOW) {
    throw runtime::VmExceptionBuilder()
        .evalError("stackOverflow")
        .withHint("The regular expression backtracked too deeply on this text.")
        .build();
  }
  if (U_FAILURE(status)) throw runtime::VmExceptionBuilder().adhocEvalError(u_errorName(status)).build();
}

// The scan: each search starts where the last match ended, or, after an empty match, one code
// unit further on, so that an empty match also falls between the two units of a surrogate
// pair. The matcher's own continuing search does this, so that `\G` stands at the end of the
// previous match as the scan goes; only the matcher steps a whole pair after an empty match
// before one, so the search inside the pair is started there by hand (where `\G` cannot hold,
// as no match ended there). The engine's loops over a character set step back by whole code
// points, so a search started inside a pair can come back with a match that begins before the
// search or ends before it begins ([ab]* gives [1, 0)); continuing from such a match would find
// the empty match before the pair again and again, for ever. Such an answer is dropped and the
// search goes on from the end of the pair. Calls `onMatch()` with the matcher standing on each
// match; stops early when it returns false.
template <class OnMatch>
void forEachMatch(icu::RegexMatcher& matcher, OnMatch onMatch) {
  UErrorCode status = U_ZERO_ERROR;
  matcher.reset();
  const icu::UnicodeString& input = matcher.input();
  bool found = matcher.find(status);
  while (found && U_SUCCESS(status)) {
    if (!onMatch()) return;
    int32_t end = matcher.end(status);
    if (U_SUCCESS(status) && matcher.start(status) == end && end + 1 < input.length() &&
        U16_IS_LEAD(input.charAt(end)) && U16_IS_TRAIL(input.charAt(end + 1))) {
      found = matcher.find(end + 1, status);
      if (found && U_SUCCESS(status)) {
        int32_t start = matcher.start(status);
        if (start < end + 1 || matcher.end(status) < start) found = matcher.find(end + 2, status);
      }
    } else {
      found = matcher.find(status);
    }
  }
  checkMatched(status);
}

// Puts the matcher on the last match of the scan (the scan is run again up to it, so the match
// is the scan's own, `\G` and look-around included); false when there is no match.
bool findLast(icu::RegexMatcher& matcher);

}  // namespace vyl::core::stdlib::base
