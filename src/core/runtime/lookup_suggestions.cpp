// Scoring and ordering of "did you mean" candidates for missing members and keys.
#include "core/runtime/lookup_suggestions.h"

#include <algorithm>
#include <cstdlib>

#include "core/runtime/vm_string.h"

namespace vyl::core::runtime {

void MemberLookupSuggestions::addPropertyCandidates(std::span<const Member> members, bool localsAllowed) {
  if (!kinds_.properties) return;
  for (const Member& m : members) addIfSimilar(m, Kind::PROPERTY, -1, localsAllowed);
}

void MemberLookupSuggestions::addMethodCandidates(std::span<const Member> methods, bool localsAllowed) {
  if (!kinds_.methods) return;
  for (const Member& m : methods) addIfSimilar(m, Kind::METHOD, m.arity, localsAllowed);
}

void MemberLookupSuggestions::addIfSimilar(const Member& member, Kind kind, int arity, bool localsAllowed) {
  if (member.name.empty()) return;
  if (!localsAllowed && member.isLocal) return;
  double s = similarity_.similarity(member.name, name_);
  if (s < kSuggestionThreshold) return;
  Candidate candidate{kind, utf16ToUtf8(member.name), member.callSignature, s, std::abs(arity - lookupArity_)};
  if (s == 1.0 && lookupArity_ != 0) {
    // The very name that was looked up: no use suggesting it for a property read; for a call with
    // arguments, a function-valued member of that name is called through `apply`.
    if (lookupArity_ < 0) return;
    candidate.callSignature += ".apply(...)";
  }
  if (std::find(candidates_.begin(), candidates_.end(), candidate) != candidates_.end()) return;
  candidates_.push_back(std::move(candidate));
}

std::vector<MemberLookupSuggestions::Candidate> MemberLookupSuggestions::sorted() const {
  std::vector<Candidate> result = candidates_;
  std::stable_sort(result.begin(), result.end(), [](const Candidate& a, const Candidate& b) {
    if (a.nameSimilarity != b.nameSimilarity) return a.nameSimilarity > b.nameSimilarity;
    return a.arityDifference < b.arityDifference;
  });
  return result;
}

std::vector<KeyLookupSuggestions::Candidate> KeyLookupSuggestions::forKeys(std::span<const std::u16string_view> keys,
                                                                           std::u16string_view key) {
  util::StringSimilarity similarity(0.7);
  std::vector<Candidate> result;
  for (std::u16string_view k : keys) {
    double s = similarity.similarity(k, key);
    if (s >= kSuggestionThreshold) result.push_back({std::u16string(k), s});
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const Candidate& a, const Candidate& b) { return a.similarity > b.similarity; });
  return result;
}

}  // namespace vyl::core::runtime
