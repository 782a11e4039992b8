// Matchers that stop when the evaluation is cancelled.
#include "core/stdlib/base/regex_support.h"

namespace vyl::core::stdlib::base {

namespace {
// Makes ICU matchers whose callback ends a running match once cancellation is requested.
// `matchesEntirely` keeps one matcher per thread for the next call with the same pattern.
UBool U_CALLCONV keepMatching(const void*, int32_t) { return !runtime::Cancellation::requested(); }
}  // namespace

std::unique_ptr<icu::RegexMatcher> matcherOver(const icu::RegexPattern& pattern, const icu::UnicodeString& input) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
  if (U_SUCCESS(status)) matcher->setMatchCallback(keepMatching, nullptr, status);
  if (U_FAILURE(status)) throw runtime::VmExceptionBuilder().bug("Cannot create a regex matcher.").build();
  return matcher;
}

namespace {
// The matcher that `matchesEntirely` keeps, over no text, with the pattern it was made from.
struct KeptMatcher {
  std::shared_ptr<const icu::RegexPattern> pattern;
  std::unique_ptr<icu::RegexMatcher> matcher;
};
thread_local KeptMatcher kept;
constexpr size_t kKeptAfterUnits = 1024;
}  // namespace

bool matchesEntirely(const std::shared_ptr<const icu::RegexPattern>& pattern, std::u16string_view text) {
  const icu::UnicodeString input = icuAlias(text);
  std::unique_ptr<icu::RegexMatcher> matcher;
  if (kept.matcher && kept.pattern == pattern) {
    // Moved out before use, so if `checkMatched` throws, no matcher that still refers to this
    // call's `input` stays behind.
    matcher = std::move(kept.matcher);
    matcher->reset(input);
  } else {
    matcher = matcherOver(*pattern, input);
  }
  UErrorCode status = U_ZERO_ERROR;
  const bool matched = matcher->matches(status);
  checkMatched(status);
  if (text.size() <= kKeptAfterUnits) {
    static const icu::UnicodeString noText;
    // The matcher refers to its input, and `input` ends with this call, so it is pointed at the
    // static empty text before being kept. After more than 1024 units it is dropped instead.
    matcher->reset(noText);
    kept.pattern = pattern;
    kept.matcher = std::move(matcher);
  }
  return matched;
}

}  // namespace vyl::core::stdlib::base
