// Matchers that stop when the evaluation is cancelled.
#include "core/stdlib/base/regex_support.h"

namespace vyl::core::stdlib::base {

namespace {
UBool U_CALLCONV keepMatching(const void*, int32_t) { return !runtime::Cancellation::requested(); }
}  // namespace

std::unique_ptr<icu::RegexMatcher> matcherOver(const icu::RegexPattern& pattern, const icu::UnicodeString& input) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
  if (U_SUCCESS(status)) matcher->setMatchCallback(keepMatching, nullptr, status);
  if (U_FAILURE(status)) throw runtime::VmExceptionBuilder().bug("Cannot create a regex matcher.").build();
  return matcher;
}

}  // namespace vyl::core::stdlib::base
