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

// Whether the whole of `text` matches the pattern. Making a matcher allocates it and its
// backtracking stack, which costs more than matching a short text, so the matcher of the last
// pattern asked about on this thread is kept and used again for that pattern (after a short
// text only: a long one may have grown its stack).
bool matchesEntirely(const std::shared_ptr<const icu::RegexPattern>& pattern, std::u16string_view text);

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
// before one, so the search inside the pair is made by hand (where `\G` cannot hold, as no
// match ended there).
//
// The engine must not be started inside a pair over the text itself: stepping back over what
// it has read, it takes the two units for one character and lands before the place it started
// from, and then answers a match that ends before it begins ([ab]* gives [1, 0)), reads
// outside the text, or crashes. So the attempt at the pair's low half runs over a copy of the
// text whose high half there is U+FFFF, a character that pairs with nothing (look-behind at
// that place alone sees it in place of the lone high half); the search from the end of the pair
// on runs over the text again. Calls `onMatch()` with the matcher standing on each match;
// stops early when it returns false. On return the matcher is over the text again, with no
// match.
//
// `input` is the text the matcher was made over (`matcherOver`); it must outlive the call.
template <class OnMatch>
void forEachMatch(icu::RegexMatcher& matcher, const icu::UnicodeString& input, OnMatch onMatch) {
  UErrorCode status = U_ZERO_ERROR;
  matcher.reset();
  // Moves the matcher to the copy for an attempt inside a pair, and back to the text after it.
  struct Inside {
    icu::RegexMatcher& matcher;
    const icu::UnicodeString& input;
    icu::UnicodeString copy;  // made on first need
    int32_t patched = -1;     // where the copy differs from the text
    bool away = false;
    void enter(int32_t at) {
      if (copy.isEmpty()) copy = input;
      patched = at;
      copy.setCharAt(patched, 0xFFFF);
      matcher.reset(copy);
      away = true;
    }
    void back() {
      if (!away) return;
      copy.setCharAt(patched, input.charAt(patched));
      matcher.reset(input);
      away = false;
    }
    ~Inside() { back(); }
  } inside{matcher, input};
  const int32_t length = input.length();
  bool found = matcher.find(status);
  while (found && U_SUCCESS(status)) {
    if (!onMatch()) return;
    int32_t start = matcher.start(status), end = matcher.end(status);
    if (U_FAILURE(status)) break;
    if (inside.away) {
      // A match made inside a pair: the scan goes on over the text.
      inside.back();
      found = matcher.find(start == end ? end + 1 : end, status);
    } else if (start == end && end + 1 < length && U16_IS_LEAD(input.charAt(end)) &&
               U16_IS_TRAIL(input.charAt(end + 1))) {
      inside.enter(end);
      found = matcher.lookingAt(end + 1, status);
      if (!found && U_SUCCESS(status)) {
        inside.back();
        found = matcher.find(end + 2, status);
      }
    } else {
      found = matcher.find(status);
    }
  }
  checkMatched(status);
}

// Calls `onLast()` with the matcher standing on the last match of the scan (the scan is run
// again up to it, so the match is the scan's own, `\G` and look-around included); false when
// there is no match.
template <class OnLast>
bool forLastMatch(icu::RegexMatcher& matcher, const icu::UnicodeString& input, OnLast onLast) {
  int64_t count = 0;
  forEachMatch(matcher, input, [&] {
    ++count;
    return true;
  });
  if (count == 0) return false;
  forEachMatch(matcher, input, [&] {
    if (--count > 0) return true;
    onLast();
    return false;
  });
  return true;
}

}  // namespace vyl::core::stdlib::base
